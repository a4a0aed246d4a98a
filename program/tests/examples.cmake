# The program on every example model: its summary against the figures
# derived by hand next to each model, its basis rows against the library's
# lists for the program's own records.
find_package(nlohmann_json REQUIRED)

add_executable(program_example_tests
  example_test.cpp example_models.cpp npy_file.cpp reference_lists.cpp)
target_link_libraries(program_example_tests PRIVATE
  kestrom GTest::gtest_main nlohmann_json::nlohmann_json kestrom_warnings)
foreach(model dielectric_sphere metal_cube two_cubes plate_through_cube metal_t_junction combined touching_cubes
              nested_sphere flawed_cubes named_lids)
  add_test(NAME program_example_${model}
    COMMAND program_example_tests --gtest_filter=models/example.*/${model})
  set_tests_properties(program_example_${model} PROPERTIES ENVIRONMENT
    "KESTROM_PROGRAM=$<TARGET_FILE:kestrom_program>;KESTROM_EXAMPLE_MODELS=${PROJECT_SOURCE_DIR}/examples/models;KESTROM_TEST_MODELS=${CMAKE_CURRENT_SOURCE_DIR}/models")
endforeach()
