// The Help menu's SVM item says plainly that there is nothing to
// document; the guides the build makes are found installed (the
// PdfManuals tests).
#include <string>
#include <gtest/gtest.h>

#include "dialogs.h"
#include "gui_test_util.h"
#include "mainwin_data_util.h"

TEST(HelpGuides, SvmSaysThereIsNoSuchEstimator)
{
    run_setup({});
    int n = dialogs_n_messages();
    gtk_action_activate(main_action("sikvoSVM"));
    EXPECT_EQ(dialogs_n_messages(), n + 1);
    EXPECT_STREQ(dialogs_last_message(),
                 "sikvo has no support vector machine (SVM) estimator, so there is no guide to it");
}
