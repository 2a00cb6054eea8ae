// A fixture that runs tuvik scripts through the executor and collects
// what they print.
#ifndef TESTS_SCRIPT_FIXTURE_H
#define TESTS_SCRIPT_FIXTURE_H

#include <fstream>
#include <string>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "temp_home.h"

struct script_fixture : ::testing::Test {
    sikvo_cmd cmd{};
    exec_state state{};
    char line[MAXLINE];
    PRN *prn = nullptr;

    void SetUp() override
    {
        prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
        sikvo_cmd_init(&cmd);
        sikvo_exec_state_init(&state, 0, line, &cmd, nullptr, prn);
        set_sikvo_echo(0);
        set_sikvo_messages(0);
        sikvo_if_state_clear();
    }

    void TearDown() override
    {
        set_sikvo_echo(1);
        set_sikvo_messages(1);
        sikvo_functions_cleanup();
        destroy_user_vars();
        sikvo_exec_state_destroy(&state);
        sikvo_cmd_free(&cmd);
        sikvo_print_destroy(prn);
    }

    std::string write_script(const char *name, const std::string &text)
    {
        std::string path = std::string(test_home_dir()) + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

    // Runs text as a script file; the output so far comes back in out.
    int run(const std::string &text, std::string &out, const char *name = "t.inp")
    {
        std::string path = write_script(name, text);
        sikvo_print_reset_buffer(prn);
        int err = sikvo_run_script_file(&state, nullptr, path.c_str());
        out = sikvo_print_get_buffer(prn);
        return err;
    }
};

#endif
