// Tags: the bit table, Tag and Mass Tag, and the Tag Status criterion.
#include <gtest/gtest.h>

#include <string>

#include "tests/logman/fixture.h"

using namespace logman_test;

namespace {

TEST(LogmanTags, RecordsAbove32767And65535TagIndependently) {
    Rig rig;
    rig.database({{"01/01/26"}}, {.total = 70000});
    int32_t marks[] = {32767, 32768, 65535, 65536, 70000};
    bool ok = false;
    rig.fe.call([&] {
        ASSERT_TRUE(tags_available());
        EXPECT_EQ(lm.tag_bytes, 70000 / 8 + 1);
        for (int32_t n : marks)
            tag(n);
        EXPECT_EQ(lm.tag_count, 5);
        for (int32_t n = 0; n <= 70000; ++n) {
            bool want = n == 32767 || n == 32768 || n == 65535 || n == 65536 || n == 70000;
            if (is_tagged(n) != want) {
                ADD_FAILURE() << "record " << n;
                return;
            }
        }
        untag(32768);
        untag(65536);
        EXPECT_TRUE(is_tagged(32767));
        EXPECT_FALSE(is_tagged(32768));
        EXPECT_TRUE(is_tagged(65535));
        EXPECT_FALSE(is_tagged(65536));
        EXPECT_EQ(lm.tag_count, 3);
        ok = true;
    });
    EXPECT_EQ(rig.run(), -1);
    EXPECT_TRUE(ok);
    EXPECT_EQ(rig.line(3, 66), "Tags: 3");
}

TEST(LogmanTags, TagCountAbove32767IsShownWhole) {
    Rig rig;
    rig.database({{"01/01/26"}}, {.total = 40000});
    rig.fe.call([&] {
        for (int32_t n = 1; n <= 40000; ++n)
            tag(n);
    });
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.line(3, 66), "Tags: 40000");
}

std::vector<rec> six() {
    return {{"01/01/26"}, {"01/02/26"}, off("01/03/26"),
            {"01/04/26"}, {"01/05/26"}, rec{"01/06/26", "00:00:00", "", "ABC"}};
}

TEST(LogmanTags, TagFlipsAndMovesOn) {
    Rig rig;
    rig.database(six());
    rig.fe.keys("b").key(pc::KEY_F1).key(pc::KEY_F1).key(pc::KEY_F1);   // record 5
    rig.fe.key(pc::KEY_F8);
    rig.fe.call([&] {
        EXPECT_EQ(rig.panel_number(), "6");
        EXPECT_EQ(rig.line(3, 66), "Tags: 1");
    });
    rig.fe.key(pc::KEY_F2);
    rig.fe.call([&] {
        EXPECT_EQ(rig.panel_number(), "5");
        EXPECT_EQ(rig.text(6, 76, 1), "Y");
    });
    rig.fe.key(pc::KEY_F8);       // untag 5, on to 4 (REVERSE)
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.panel_number(), "4");
    EXPECT_EQ(rig.line(3, 66), "Tags: 0");
    EXPECT_EQ(rig.text(6, 76, 1), "N");
}

TEST(LogmanTags, MassTagTagsTheSelectedAndUntagsThem) {
    Rig rig;
    rig.database(six());
    rig.fe.keys("b").key(pc::KEY_F1);                 // record 2
    rig.fe.key(pc::KEY_F9);
    rig.fe.call([&] {
        EXPECT_EQ(rig.text(23, 4, 26), " Tag All Selected Records ");
        EXPECT_EQ(rig.text(22, 66, 11), "    ESC    ");
    });
    rig.fe.keys("x").key(pc::KEY_F1);
    rig.fe.call([&] {
        EXPECT_EQ(rig.line(3, 66), "Tags: 5");        // the five active ones
        EXPECT_EQ(rig.panel_number(), "2");           // the kept record again
        EXPECT_EQ(rig.text(6, 76, 1), "Y");
        EXPECT_EQ(rig.text(19, 71, 7), "FORWARD");
        EXPECT_FALSE(is_tagged(3));
        EXPECT_TRUE(is_tagged(6));
    });
    rig.fe.key(pc::KEY_ESC);
    // Tag Status TAGGED with all records: the inactive 3 is left out
    active_status_all(rig);
    rig.fe.keys("t").key(pc::KEY_SPACE).key(pc::KEY_ESC);
    rig.fe.keys("b").key(pc::KEY_F1).key(pc::KEY_F1);
    rig.fe.call([&] { EXPECT_EQ(rig.panel_number(), "4"); });
    rig.fe.key(pc::KEY_F9).key(pc::KEY_F2);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.line(3, 66), "Tags: 0");
    EXPECT_EQ(rig.beeps(), 1);        // the x
    // nothing is tagged any more, so the kept record 4 is no longer selected and
    // the selection has run out quietly
    EXPECT_EQ(rig.panel_number(), "");
}

TEST(LogmanTags, MassTagKeepsTheDirection) {
    Rig rig;
    rig.database(six());
    rig.fe.keys("b").key(pc::KEY_END);               // record 6, REVERSE
    rig.fe.key(pc::KEY_F9).key(pc::KEY_F1);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.panel_number(), "6");
    EXPECT_EQ(rig.text(19, 71, 7), "REVERSE");
    EXPECT_EQ(rig.line(3, 66), "Tags: 5");
}

TEST(LogmanTags, MassTagAcrossTheBuffersTagsExactlyTheSelected) {
    // the active records tagged, then those of code X from the second buffer on untagged
    // (with the tags among the criteria: TAGGED): the tags of code X stay in the first
    Rig rig;
    rig.database(pass_records());
    rig.fe.keys("b").key(pc::KEY_F9).key(pc::KEY_F1);
    int tagged = 0;
    for (int i = 1; i <= PASS_RECORDS; ++i)
        tagged += !pass_inactive(i);
    rig.fe.call([&] {
        EXPECT_EQ(rig.line(3, 66), "Tags: " + std::to_string(tagged));
        for (int i = 1; i <= PASS_RECORDS; ++i)
            ASSERT_EQ(is_tagged(i), !pass_inactive(i)) << i;
    });
    rig.fe.key(pc::KEY_ESC);
    rig.fe.keys("d").key(pc::KEY_F1).keys("010226");
    rig.fe.keys("c").keys("x").key(pc::KEY_ENTER);
    rig.fe.keys("t").key(pc::KEY_SPACE).key(pc::KEY_ESC);
    rig.fe.keys("b").key(pc::KEY_F9).key(pc::KEY_F2);
    EXPECT_EQ(rig.run(), -1);
    for (int i = 1; i <= PASS_RECORDS; ++i) {
        const bool untagged = i > LOG_AHEAD_RECORDS && i % 3 == 0;
        tagged -= untagged && !pass_inactive(i);
        ASSERT_EQ(is_tagged(i), !pass_inactive(i) && !untagged) << i;
    }
    EXPECT_EQ(rig.line(3, 66), "Tags: " + std::to_string(tagged));
}

TEST(LogmanTags, MassTagOverLongRunsWithInactiveRecordsAmongThem) {
    // runs long enough to be taken a block at a time: F1 under "ACTIVE  " tags the active
    // records (some tagged by hand before, counted once) and leaves every seventh, inactive,
    // untagged; F2 under "INACTIVE" then clears the inactive ones tagged by hand and leaves
    // the rest
    const int n = 1000;
    std::vector<rec> records(size_t(n), rec{"01/01/26"});
    for (int i = 1; i <= n; ++i)
        records[size_t(i - 1)].inactive = i % 7 == 3;
    Rig rig;
    rig.database(records);
    rig.fe.call([] {
        for (int i = 100; i < 200; i += 2)
            if (i % 7 != 3)
                tag(i);
    });
    rig.fe.keys("b").key(pc::KEY_F9).key(pc::KEY_F1);
    rig.fe.call([&] {
        for (int i = 1; i <= n; ++i)
            ASSERT_EQ(is_tagged(i), i % 7 != 3) << i;
        EXPECT_EQ(rig.line(3, 66), "Tags: " + std::to_string(n - (n + 4) / 7));
        for (int i = 3; i <= n; i += 7)
            tag(i);
    });
    rig.fe.key(pc::KEY_ESC);
    active_status_inactive(rig);
    rig.fe.keys("b").key(pc::KEY_F9).key(pc::KEY_F2);
    EXPECT_EQ(rig.run(), -1);
    for (int i = 1; i <= n; ++i)
        ASSERT_EQ(is_tagged(i), i % 7 != 3) << i;
    EXPECT_EQ(rig.line(3, 66), "Tags: " + std::to_string(n - (n + 4) / 7));
}

TEST(LogmanTags, UnavailableAboveTheLimit) {
    Rig rig;
    rig.database(six(), {.total = 300001});
    rig.fe.key(pc::KEY_ENTER);           // the message at start-up
    rig.fe.keys("b").key(pc::KEY_F8);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.line(22, 2), "Insufficient memory for Tagging. ZAP unnedeed records, or exit CTLOG");
    EXPECT_EQ(rig.text(6, 76, 1), "N");
}

}  // namespace
