// The dialog that names a computed series: what the caller gets back for
// each way of leaving it.
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "newseries_name.h"
#include "notyet.h"
#include "ssheet.h"
#include "test_mainwin_fixture.h"

namespace {

// Runs the naming dialog once per table row with scripted input, then compares the cancel flag,
// the name buffer and the description pointer it leaves. setup() rebuilds the same dataset before
// each row, so the taken and parent names are the same in all of them. The scripted run has to be
// queued before the dialog is opened, because it supplies both the typed text and the button
// pressed.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

void setup(void)
{
    test_main_window();
    dialogs_set_test_mode(1);
    not_available_yet_set_quiet(1);
    dialog_test_clear_queue();
    // The lag of x is what makes x a parent in the refusal case, and the constant series occupies
    // the name "free", so that suggestion has to come back as "free_1".
    for (const char *l : {"nulldata 5", "series x = obs", "lags 1 ; x", "series free = 1"}) {
        ASSERT_EQ(run_tuvik_line(l, CONSOLE_EXEC), 0) << l << ": " << sikvo_errmsg_get();
    }
    populate_varlist();
}

} // namespace

TEST(NameNewSeries, WhatTheCallerGetsBack)
{
    struct {
        const char *what;
        const char *suggested;
        const char *typed_name;   // null: left as suggested
        const char *typed_desc;   // null: left as given
        const char *given_desc;   // null: none
        bool ok;                  // OK pressed (else Cancel)
        // Two rows give 1 with different buffers: refusing x after OK keeps "yhat", while Cancel
        // empties the name.
        int cancel;
        const char *name;         // the buffer afterwards
        const char *desc;         // the description afterwards, null for none
    } cases[] = {
        {"the suggestion confirmed", "yhat", nullptr, nullptr, "fitted", true, 0, "yhat", "fitted"},
        {"a taken suggestion made unique", "free", nullptr, nullptr, nullptr, true, 0, "free_1", nullptr},
        {"a new name and description", "yhat", "fit2", "second fit", nullptr, true, 0, "fit2", "second fit"},
        {"an empty description when none was given", "yhat", nullptr, "  ", nullptr, true, 0, "yhat", nullptr},
        {"a parent series refused", "yhat", "x", nullptr, nullptr, true, 1, "yhat", nullptr},
        {"cancelled", "yhat", "other", nullptr, "fitted", false, 1, "", "fitted"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        setup();
        char vname[VNAMELEN];
        g_strlcpy(vname, c.suggested, sizeof vname);
        char *descrip = c.given_desc != nullptr ? g_strdup(c.given_desc) : nullptr;
        // Neither expected value is -1, so a dialog that never writes the flag fails the
        // comparison.
        int cancel = -1;
        dialog_run run;
        run.ok = c.ok;
        run.input = [&c](GtkWidget *d) {
            if (c.typed_name != nullptr) {
                gtk_entry_set_text(GTK_ENTRY(entry_of(d, 0)), c.typed_name);
            }
            if (c.typed_desc != nullptr) {
                gtk_entry_set_text(GTK_ENTRY(entry_of(d, 1)), c.typed_desc);
            }
        };
        queue_input(run);
        name_new_series_dialog(vname, &descrip, mdata, &cancel);
        drain_events();
        EXPECT_TRUE(run.shown);
        EXPECT_EQ(cancel, c.cancel);
        EXPECT_STREQ(vname, c.name);
        // EXPECT_STREQ tells a null pointer from "", so typing blanks where no description was
        // given must leave the pointer null.
        EXPECT_STREQ(descrip, c.desc);
        EXPECT_FALSE(dataset_locked());
        g_free(descrip);
    }
}
