add_test([=[Smoke.Builds]=]  /work/main/build/tests/core/tests_core [==[--gtest_filter=Smoke.Builds]==] --gtest_also_run_disabled_tests)
set_tests_properties([=[Smoke.Builds]=]  PROPERTIES WORKING_DIRECTORY /work/main/build SKIP_REGULAR_EXPRESSION [==[\[  SKIPPED \]]==])
set(  tests_core_TESTS Smoke.Builds)
