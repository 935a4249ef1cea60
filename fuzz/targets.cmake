# The fuzz targets: each NAME has fuzz/NAME_fuzz.cpp (an LLVMFuzzerTestOneInput), its seed
# inputs in fuzz/corpus/NAME/, and a short run in the test suite (Fuzz.NAME).
set(CHRONOTAB_FUZZ_TARGETS form_texts log_database work_file)
