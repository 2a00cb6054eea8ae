// A fixture that runs tuvik scripts through the executor and collects
// what they print.
#ifndef TESTS_SCRIPT_FIXTURE_H
#define TESTS_SCRIPT_FIXTURE_H

#include <fstream>
#include <memory>
#include <string>
#include <vector>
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
        // the next test starts with no "last model" of this one's
        set_as_last_model(nullptr, 0);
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

// The same, with a dataset of its own that the scripts work on.
struct dataset_script_fixture : script_fixture {
    struct dset_free {
        void operator()(dataset_record *d) const { destroy_dataset(d); }
    };
    std::unique_ptr<dataset_record, dset_free> d{datainfo_new()};

    // Runs text as a script file on d; the output is left in prn.
    int script(const std::string &text, const char *name = "d.inp")
    {
        std::string path = write_script(name, text);
        sikvo_print_reset_buffer(prn);
        return sikvo_run_script_file(&state, d.get(), path.c_str());
    }
    // The values of a series of d, none when it has no such series.
    std::vector<double> series(const char *name)
    {
        int v = current_series_index(d.get(), name);
        if (v <= 0) return {};
        return std::vector<double>(d->Z[v], d->Z[v] + d->n);
    }
};

#endif
