/*
 * Gives tests their temporary home folder and paths to fixtures.
 */
#ifndef SIKVO_TEST_TEMP_HOME_H
#define SIKVO_TEST_TEMP_HOME_H

#include <string>

const char *test_home_dir(void);
std::string test_fixture_path(const char *name);

#endif
