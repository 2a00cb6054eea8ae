// The model dialogs' options: what the user ticks, chooses and types in a
// model dialog reaches the estimator through the recorded command line,
// and that line run by sikvocli gives the same estimates.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "shot_util.h"
#include <glib/gstdio.h>

#include "dialog_steps_util.h"
#include "gui_test_util.h"
#include "gui_utils.h"
#include "lagpref.h"
#include "selector_priv.h"
#include "selector_test_util.h"
#include "dialogs.h"
#include "textbuf.h"
#include "settings.h"

namespace {

// The parts are joined without a separator, so sikvo_home() has to end with one.
std::string data_path(const char *name)
{
    return std::string(sikvo_home()) + "data/sikvo/" + name;
}

// Overdispersed counts cnt over x, written once as a data file.
std::string counts_file(void)
{
    // The path doubles as the mark that the file has been written: the first call creates it,
    // later calls in the same run return the stored name.
    static std::string path;
    if (!path.empty()) {
        return path;
    }
    // The count of 3 includes the constant at index 0, so x and cnt are series 1 and 2.
    dataset_record *d = create_new_dataset(3, 60, 0);
    strcpy(d->varname[1], "x");
    strcpy(d->varname[2], "cnt");
    for (int t = 0; t < 60; t++) {
        double x = sin(0.7 * t);
        // The factor g runs from 0.1 to about 3.4 and spreads the counts beyond what x explains.
        // At t = 1, x is 0.644, the mean part exp(1.322) is 3.75 and g is 2.43, so the count is
        // floor(9.13) = 9; at t = 0 it is floor(0.27) = 0.
        double g = ((t * 7) % 11) / 3.0 + 0.1;
        d->Z[1][t] = x;
        d->Z[2][t] = floor(exp(1 + 0.5 * x) * g);
    }
    path = std::string(sikvo_dotdir()) + "/counts.sdx";
    EXPECT_EQ(sikvo_write_sdx(path.c_str(), nullptr, d, 0, 0), 0);
    destroy_dataset(d);
    return path;
}

// Replaces the global dataset, so pointers into the old one are invalid afterwards. The ASSERT
// needs a function returning void and leaves only this function; a caller goes on after a failed
// read.
void load_data(const std::string &path)
{
    start_model_core_once();
    if (dataset != nullptr) {
        destroy_dataset(dataset);
    }
    // A minimal dataset serves as the target that the read fills from the file.
    dataset = create_new_dataset(1, 1, 0);
    ASSERT_EQ(sikvo_read_sdx(path.c_str(), dataset, 0, nullptr), 0) << path;
    data_status = 1;
}

// The check or radio button whose label starts with label.
GtkWidget *toggle_labelled(GtkWidget *top, const std::string &label)
{
    // The first match in the widget tree wins, so a label has to be long enough to tell its button
    // from others. A button without a text label yields null and is passed over.
    return find_first(top, [&label](GtkWidget *w) {
        const char *l = GTK_IS_TOGGLE_BUTTON(w) ? gtk_button_get_label(GTK_BUTTON(w)) : nullptr;
        return l != nullptr && g_str_has_prefix(l, label.c_str());
    });
}

// The combo that offers an entry called text; its index in *k.
GtkWidget *combo_offering(GtkWidget *top, const std::string &text, int *k)
{
    // *k is written only on a hit. The index counts the top-level rows from 0, which is the
    // numbering gtk_combo_box_set_active expects.
    return find_first(top, [&text, k](GtkWidget *w) {
        if (!GTK_IS_COMBO_BOX(w)) {
            return false;
        }
        GtkTreeModel *m = gtk_combo_box_get_model(GTK_COMBO_BOX(w));
        GtkTreeIter it;
        int i = 0;
        for (bool ok = gtk_tree_model_get_iter_first(m, &it); ok;
             ok = gtk_tree_model_iter_next(m, &it), i++) {
            gchar *s = nullptr;
            // Column 0 is read as a string. GTK hands out a copy, so it is freed on each round,
            // after the comparison has been made.
            gtk_tree_model_get(m, &it, 0, &s, -1);
            bool hit = s != nullptr && text == s;
            g_free(s);
            if (hit) {
                *k = i;
                return true;
            }
        }
        return false;
    });
}

// name is a raw pointer kept in the dialog queue until the dialog runs, so the text behind it must
// still exist then.
void choose_cluster(GtkWidget *dlg, gpointer name)
{
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find_radio(dlg, "Cluster by")), TRUE);
    gtk_entry_set_text(GTK_ENTRY(entry_of(dlg)), (const char *) name);
    press_button(dlg, (gpointer) "gtk-ok");
}

// In the lag-order dialog, the steps of spec separated by ';': "y" ticks
// "Lags of dependent variable" among the regressors, "yw" among the
// instruments, "N-M" sets the range of the first row and
// "L,L" types its specific lags; then OK. The first row sits in table row 1:
// first lag, "to", last lag, blank, the specific-lags check and its entry.

void fill_lags(GtkWidget *dlg, gpointer data)
{
    GtkWidget *grid = find_first(dlg, [](GtkWidget *w) { return GTK_IS_GRID(w); });
    auto at = [grid](int col) { return gtk_grid_get_child_at(GTK_GRID(grid), col, 1); };
    // The steps are applied from left to right: "1,3;y" first types the specific lags 1,3 and then
    // ticks the check for the dependent variable.
    gchar **steps = g_strsplit((const char *) data, ";", -1);
    for (gchar **p = steps; *p != nullptr; p++) {
        std::string step = *p;
        if (step == "y" || step == "yw") {
            // the check above the dependent variable's row among the
            // regressors, or among the instruments
            int k = step == "y" ? 0 : 1;
            // k is the number of checks still to be skipped in column 0. It drops only on rows
            // that hold a check, since && stops early elsewhere: "y" takes the first check, "yw"
            // passes one and takes the second. An empty cell gives null, which fails the type
            // test.
            for (int row = 1; row < 40; row++) {
                GtkWidget *b = gtk_grid_get_child_at(GTK_GRID(grid), 0, row);
                if (GTK_IS_CHECK_BUTTON(b) && k-- == 0) {
                    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), TRUE);
                    break;
                }
            }
        } else if (step.find('-') != std::string::npos) {
            // For "0-2" the text behind the dash gives the last lag 2, and the second atoi stops
            // at the dash and gives the first lag 0. The last lag is set first, to widen the range
            // before its start moves.
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(at(3)),
                                      atoi(step.c_str() + step.find('-') + 1));
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(at(1)), atoi(step.c_str()));
        } else {
            // Whatever holds no dash and is not "y" or "yw" ends up here, so a single lag such as
            // "3" is also typed as a specific lag.
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(at(5)), TRUE);
            gtk_entry_set_text(GTK_ENTRY(at(6)), step.c_str());
        }
    }
    g_strfreev(steps);
    maybe_shot(dlg, "lag-order-dialog");
    press_button(dlg, (gpointer) "gtk-ok");
}

// One user action in the open dialog: "y=NAME" chooses the dependent
// variable, "+NAME" adds a regressor, "i+NAME" an instrument, "[x] LABEL" / "[ ] LABEL" ticks or
// unticks a check, "(o) LABEL" chooses a radio, "{TEXT}" chooses the
// combo entry TEXT, "cluster=NAME" picks clustering by NAME with the
// robust button, "lags:SPEC" sets lags in the lag-order dialog (fill_lags),
// "sK=N" sets the spin of extra slot K.
void act(selector *sr, const std::string &a)
{
    // The branches test the start of the string in turn. The last one looks at the first letter
    // only, so a new action beginning with s must be placed above it. A failed ASSERT leaves act,
    // not the test that called it.
    GtkWidget *top = sr->dialog;
    if (a.rfind("y=", 0) == 0) {
        select_named(sr->left_list, {a.substr(2)});
        set_dependent_var_callback(nullptr, sr);
    } else if (a[0] == '+') {
        select_named(sr->left_list, {a.substr(1)});
        add_to_rvars1_callback(nullptr, sr);
    } else if (a.rfind("i+", 0) == 0) {
        select_named(sr->left_list, {a.substr(2)});
        add_to_rvars2_callback(nullptr, sr);
    } else if (a.rfind("[x] ", 0) == 0 || a.rfind("[ ] ", 0) == 0 || a.rfind("(o) ", 0) == 0) {
        GtkWidget *b = toggle_labelled(top, a.substr(4));
        ASSERT_NE(b, nullptr) << a;
        // The second character decides: x in "[x] " and o in "(o) " switch the button on, the
        // blank in "[ ] " switches it off. The mark is four characters long, which is what
        // substr(4) cuts away.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), a[1] != ' ');
    } else if (a[0] == '{') {
        int k = -1;
        // The braces are cut off on both sides: "{Nerlove}" has 9 characters, and 7 are taken from
        // position 1.
        GtkWidget *c = combo_offering(top, a.substr(1, a.size() - 2), &k);
        ASSERT_NE(c, nullptr) << a;
        gtk_combo_box_set_active(GTK_COMBO_BOX(c), k);
    } else if (a.rfind("cluster=", 0) == 0) {
        // The queue keeps only the pointer from c_str(), so the string is static and outlives this
        // call. The next cluster action overwrites it, by which time the earlier dialog has been
        // answered.
        static std::string name;
        name = a.substr(8);
        ASSERT_NE(sr->robust_combo, nullptr);
        // Queued before the click, because the click is what opens the dialog that takes the
        // answer.
        dialog_test_queue_action(choose_cluster, (gpointer) name.c_str());
        gtk_button_clicked(GTK_BUTTON(sr->robust_combo));
    } else if (a.rfind("lags:", 0) == 0) {
        static std::string spec;
        spec = a.substr(5);
        // The lags button has to be usable already, which is why the cases list their regressors
        // before the lags action.
        ASSERT_TRUE(gtk_widget_get_sensitive(sr->lags_button)) << a;
        dialog_test_queue_action(fill_lags, (gpointer) spec.c_str());
        lags_dialog_driver(sr->lags_button, sr);
    } else if (a[0] == 's') {
        // In "s1=1" the character after s is the slot, a single digit, and the value starts at
        // position 3.
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(sr->extra[a[1] - '0']), atof(a.c_str() + 3));
    } else {
        FAIL() << "unknown action " << a;
    }
}

// The last command of the log (comments left out).
std::string last_command(void)
{
    // The log is walked line by line and last is overwritten by each line that is neither empty
    // nor a comment. A final line without a newline is taken to the end of the text. With no
    // command in the log the result is empty.
    std::string log = logged(), last;
    size_t pos = 0;
    while (pos < log.size()) {
        size_t end = log.find('\n', pos);
        std::string line = log.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (!line.empty() && line[0] != '#') {
            last = line;
        }
        pos = end == std::string::npos ? log.size() : end + 1;
    }
    return last;
}

// Coefficients and standard errors of the line run in sikvocli on path.
std::vector<double> cli_estimates(const std::string &path, const std::string &line)
{
    // The script opens the same file, runs the recorded line unchanged and prints a coefficient
    // and its standard error per line, in the form the loop below looks up.
    std::string script = "open " + path + "\n" + line + "\n" +
                         "matrix bs__ = $coeff ~ $stderr\n"
                         "loop i=1..rows(bs__)\n"
                         "  printf \"est%d=%.17g %.17g\\n\", i, bs__[i,1], bs__[i,2]\n"
                         "endloop\n";
    std::string path_inp = write_file("modelopts.inp", script);
    std::string cli = sikvocli_path();
    const char *argv[] = {cli.c_str(), "-b", path_inp.c_str(), nullptr};
    gchar *out = nullptr;
    // The program's standard output arrives in a newly allocated string and its error output is
    // dropped. If the program cannot be started, out stays null, no estimates are found and the
    // EXPECT below reports it.
    g_spawn_sync(nullptr, (gchar **) argv, nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr,
                 &out, nullptr, nullptr, nullptr);
    std::string o = out != nullptr ? out : "";
    g_free(out);
    std::vector<double> v;
    // The number of coefficients is not known here, so the numbering is followed until a line is
    // missing. The caller compares the count with the model's.
    for (int i = 1;; i++) {
        std::string s = printed_value(o, "est" + std::to_string(i));
        if (s.empty()) {
            break;
        }
        char *end = nullptr;
        v.push_back(g_ascii_strtod(s.c_str(), &end));
        v.push_back(g_ascii_strtod(end, nullptr));
    }
    EXPECT_FALSE(v.empty()) << o;
    return v;
}

// Uses the same layout as cli_estimates: item 2i is coefficient i and item 2i+1 its standard
// error, so the two vectors can be compared item by item.
std::vector<double> gui_estimates(const MODEL *pmod)
{
    std::vector<double> v;
    for (int i = 0; i < pmod->ncoeff; i++) {
        v.push_back(pmod->coeff[i]);
        v.push_back(pmod->sderr[i]);
    }
    return v;
}

struct opt_case {
    // A function and not a path, so that a data file is looked up or written when the case runs,
    // not when the table is built.
    std::function<std::string()> data;
    int code;
    std::vector<std::string> actions;
    const char *line; // the recorded line
};

// Googletest finds this overload through the argument's type and uses it when it prints the
// parameter; otherwise it would fall back to dumping the bytes of the struct.
void PrintTo(const opt_case &c, std::ostream *os)
{
    *os << c.line;
}

class ModelOptions : public ::testing::TestWithParam<opt_case> {
protected:
    // The queue, the selector and the command log are global, so each test starts by emptying what
    // an earlier one may have left in them.
    void SetUp() override
    {
        dialog_test_clear_queue();
        clear_selector();
        free_command_stack();
        set_session_log("/nonexistent", 3);
    }
    void TearDown() override
    {
        if (open_selector != nullptr) {
            gtk_widget_destroy(open_selector->dialog);
        }
        drain_events();
        clear_selector();
    }
};

TEST_P(ModelOptions, RecordedLineEstimatesAsInTheConsoleProgram)
{
    const opt_case &c = GetParam();
    // The one path feeds both sides: the dialog's dataset is loaded from it and the console
    // program opens it again.
    std::string path = c.data();
    load_data(path);
    selector *sr = selection_dialog(c.code, "sikvo: specify model", nullptr, do_model);
    ASSERT_NE(sr, nullptr);
    for (const std::string &a : c.actions) {
        act(sr, a);
    }
    maybe_shot(sr->dialog, sikvo_command_word(c.code) + std::string("-dialog"));
    selector_doit(nullptr, sr);
    ASSERT_EQ(open_selector, nullptr) << "the dialog closes: " << dialogs_last_message();
    EXPECT_EQ(last_command(), c.line);
    int type = 0;
    auto *pmod = static_cast<MODEL *>(get_last_model(&type));
    ASSERT_EQ(type, OBJ_MODEL);
    std::vector<double> gui = gui_estimates(pmod), cli = cli_estimates(path, c.line);
    // The sizes must agree before the loop, since it indexes both vectors with the same i.
    ASSERT_EQ(gui.size(), cli.size()) << c.line;
    for (size_t i = 0; i < gui.size(); i++) {
        // The tolerance is absolute near zero and relative for large values: an estimate of 99 may
        // differ by 1e-7.
        EXPECT_NEAR(gui[i], cli[i], 1e-9 * (1 + fabs(cli[i]))) << c.line << " item " << i;
    }
    windata_t *vwin = get_viewer_for_data(pmod);
    ASSERT_NE(vwin, nullptr);

    // Revising the model opens its dialog filled in: OK gives the same line.
    clear_selector();
    model_revise_callback(nullptr, vwin);
    ASSERT_NE(open_selector, nullptr) << c.line;
    EXPECT_EQ(open_selector->ci, c.code);
    selector_doit(nullptr, open_selector);
    ASSERT_EQ(open_selector, nullptr) << "the revised dialog closes: " << dialogs_last_message();
    EXPECT_EQ(last_command(), c.line) << "revised";
    sikvo_viewer_destroy(vwin);
    int type2 = 0;
    // OK in the revised dialog may have left a second model with its own window. Either lookup may
    // give null, and then there is nothing more to close.
    if (auto *again = static_cast<MODEL *>(get_last_model(&type2))) {
        if (windata_t *w = get_viewer_for_data(again)) {
            sikvo_viewer_destroy(w);
        }
    }
}

// These wrap the paths in functions to fit opt_case::data, which also puts off the call of
// sikvo_home() until a case runs.
std::string mtcars() { return data_path("mtcars.sdx"); }
std::string orange() { return data_path("orange.sdx"); }
std::string longley() { return data_path("longley.sdx"); }

// The actions run in the order given and the last string is compared literally. fill_lags sets
// only the first row, yet "lags:1,3;y" expects lags 1 and 3 of both gnp and unemployed, then
// employed(-1). With "yw" the lag of employed moves behind the semicolon, among the instruments.
// In the last ARIMA row, s1 and s2 change the default order 1 0 1 to 1 1 0.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, ModelOptions,
    ::testing::Values(
        opt_case{mtcars, OLS, {"y=mpg", "+wt", "+hp"}, "ols mpg 0 wt hp"},
        opt_case{mtcars, OLS, {"y=mpg", "+wt", "+hp", "[x] Robust standard errors"},
                 "ols mpg 0 wt hp --robust"},
        opt_case{mtcars, OLS,
                 {"y=mpg", "+wt", "+hp", "[x] Robust standard errors", "cluster=cyl"},
                 "ols mpg 0 wt hp --robust --cluster=cyl"},
        opt_case{mtcars, LOGIT, {"y=am", "+wt", "[x] Robust standard errors"},
                 "logit am 0 wt --robust"},
        opt_case{mtcars, TSLS, {"y=mpg", "+wt", "i+hp", "[x] Robust standard errors"},
                 "tsls mpg 0 wt ; 0 hp --robust"},
        opt_case{orange, PANEL, {"y=circumference", "+age", "(o) Random effects"},
                 "panel circumference 0 age --random-effects"},
        opt_case{orange, PANEL, {"y=circumference", "+age", "(o) Random effects", "{Nerlove}"},
                 "panel circumference 0 age --random-effects --nerlove"},
        opt_case{orange, PANEL, {"y=circumference", "+age", "[x] Robust standard errors"},
                 "panel circumference 0 age --robust"},
        opt_case{counts_file, COUNTMOD, {"y=cnt", "+x"}, "poisson cnt 0 x"},
        opt_case{counts_file, COUNTMOD, {"y=cnt", "+x", "{NegBin 2}"}, "negbin cnt 0 x"},
        opt_case{counts_file, COUNTMOD, {"y=cnt", "+x", "{NegBin 1}"}, "negbin cnt 0 x --model1"},
        opt_case{longley, OLS, {"y=employed", "+gnp", "+unemployed", "lags:0-2"},
                 "ols employed 0 gnp gnp(-1) gnp(-2) unemployed unemployed(-1) unemployed(-2)"},
        opt_case{longley, OLS, {"y=employed", "+gnp", "+unemployed", "lags:1,3;y"},
                 "ols employed 0 gnp(-1) gnp(-3) unemployed(-1) unemployed(-3) employed(-1)"},
        opt_case{longley, TSLS, {"y=employed", "+gnp", "i+unemployed", "i+population", "lags:y"},
                 "tsls employed 0 gnp employed(-1) ; 0 unemployed population"},
        opt_case{longley, TSLS,
                 {"y=employed", "+gnp", "i+unemployed", "i+population", "lags:yw"},
                 "tsls employed 0 gnp ; 0 unemployed population employed(-1)"},
        opt_case{longley, ARIMA, {"y=employed", "[ ] Include a constant"},
                 "arima 1 0 1 ; employed --nc"},
        opt_case{longley, ARIMA,
                 {"y=employed", "s1=1", "s2=0", "{Conditional Maximum Likelihood}"},
                 "arima 1 1 0 ; employed --conditional"}),
    [](const ::testing::TestParamInfo<opt_case> &info) {
        // the command line, letters and digits only
        std::string name;
        // Test names may hold only letters, digits and underscores, and must differ within the
        // suite. "hp --robust" becomes "hp___robust", so two lines that differ only in punctuation
        // would clash.
        for (const char *p = info.param.line; *p != '\0'; p++) {
            name += g_ascii_isalnum(*p) ? *p : '_';
        }
        return name;
    });

} // namespace

namespace {

// The specific lags typed in the VAR's own lags dialog, then OK.
void var_lags(GtkWidget *dlg, gpointer text)
{
    // The layout is the one used in fill_lags: in row 1 the check for specific lags is in column 5
    // and its entry in column 6. The check is ticked before the text goes in.
    GtkWidget *grid = find_first(dlg, [](GtkWidget *w) { return GTK_IS_GRID(w); });
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(gtk_grid_get_child_at(GTK_GRID(grid), 5, 1)),
                                 TRUE);
    gtk_entry_set_text(GTK_ENTRY(gtk_grid_get_child_at(GTK_GRID(grid), 6, 1)),
                       (const char *) text);
    press_button(dlg, (gpointer) "gtk-ok");
}

// Derived only to reuse SetUp and TearDown. Its test is a plain TEST_F without a parameter, so it
// must not call GetParam.
class VectorRevision : public ModelOptions {};

TEST_F(VectorRevision, AVarWithSpecificLagsIsRevisedWithTheSameLags)
{
    struct {
        int code;
        const char *lags; // typed in the VAR lags dialog, or NULL
        const char *line;
    } cases[] = {
        {VAR, nullptr, "var 1 gnp employed"},
        {VAR, "1 3", "var {1 3} gnp employed"},
        {VECM, nullptr, "vecm 2 1 gnp employed"},
    };
    for (const auto &c : cases) {
        clear_selector();
        load_data(longley());
        selector *sr = selection_dialog(c.code, "sikvo: VAR", nullptr, do_vector_model);
        ASSERT_NE(sr, nullptr);
        // The selection names employed first, but the expected lines have gnp first: the order of
        // the series does not follow the order of the names here.
        select_named(sr->left_list, {"employed", "gnp"});
        add_to_rvars1_callback(nullptr, sr);
        // This spin gives the lag order, the first number after the command: 2 in "vecm 2 1". The
        // 1 that follows is the dialog's own setting, which the test leaves alone.
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(sr->extra[0]), c.code == VECM ? 2 : 1);
        if (c.lags != nullptr) {
            dialog_test_queue_action(var_lags, (gpointer) c.lags);
            lags_dialog_driver(sr->extra[7], sr);
            EXPECT_FALSE(gtk_widget_get_sensitive(sr->extra[0]))
                << "specific lags leave the order to them";
            // With "1 3" typed, the disabled spin shows the highest lag, 3, not the number of
            // lags.
            EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(sr->extra[0])), 3);
        }
        selector_doit(nullptr, sr);
        ASSERT_EQ(open_selector, nullptr) << c.line << ": " << dialogs_last_message();
        EXPECT_EQ(last_command(), c.line);
        // These windows are looked up by command code, not through the last model, so a window
        // left from an earlier round with the same code could be found instead.
        windata_t *vwin = get_browser_for_role(c.code, nullptr);
        ASSERT_NE(vwin, nullptr) << c.line;
        clear_selector();
        model_revise_callback(nullptr, vwin);
        ASSERT_NE(open_selector, nullptr) << c.line;
        EXPECT_EQ(open_selector->ci, c.code);
        selector_doit(nullptr, open_selector);
        EXPECT_EQ(last_command(), c.line) << "revised";
        // Closes the first window and the one from the revision. The loop ends because a destroyed
        // window is no longer found under its role; the second VAR case depends on none being
        // left.
        while ((vwin = get_browser_for_role(c.code, nullptr)) != nullptr) {
            sikvo_viewer_destroy(vwin);
        }
    }
}

} // namespace

namespace {

// An annual series from 1961 with holes inside the sample: y at 1965,
// x at 1970 and 1980, written once as a data file.
std::string holes_file(void)
{
    static std::string path;
    if (!path.empty()) {
        return path;
    }
    // Four series including the constant, over the 40 years from 1961 to 2000. The time-series
    // fields are set by hand and have to agree with each other and with that length.
    dataset_record *d = create_new_dataset(4, 40, 0);
    strcpy(d->varname[1], "y");
    strcpy(d->varname[2], "x");
    strcpy(d->varname[3], "b");
    d->structure = TIME_SERIES;
    d->pd = 1;
    d->sd0 = 1961;
    strcpy(d->stobs, "1961");
    strcpy(d->endobs, "2000");
    for (int t = 0; t < 40; t++) {
        // x comes first because y is computed from it, and b in turn from y.
        d->Z[2][t] = sin(0.9 * t) + 0.05 * t;
        d->Z[1][t] = 1 + 0.5 * d->Z[2][t] + 0.3 * cos(1.7 * t);
        d->Z[3][t] = d->Z[1][t] > 1.4 ? 1 : 0;
    }
    // The index is the year minus 1961, so 4 is 1965, 9 is 1970 and 19 is 1980. The holes are made
    // after the loop, so b has none: y on x loses three observations, b on x only the two where x
    // is missing.
    d->Z[1][4] = NAN;
    d->Z[2][9] = d->Z[2][19] = NAN;
    path = std::string(sikvo_dotdir()) + "/holes.sdx";
    EXPECT_EQ(sikvo_write_sdx(path.c_str(), nullptr, d, 0, 0), 0);
    destroy_dataset(d);
    return path;
}

class HoleModels : public ModelOptions {};

// The dialogs leave holes to the estimator: a regression drops the
// incomplete observations and its window says so, an ARIMA model refuses
// with the estimator's message and the dialog stays open.
TEST_F(HoleModels, TheWindowShowsTheDroppedCountOrTheEstimatorRefuses)
{
    struct {
        int code;
        std::vector<std::string> actions;
        const char *note; // in the model window, or NULL when the estimate is refused
    } cases[] = {
        {OLS, {"y=y", "+x"}, "Missing or incomplete observations dropped: 3"},
        {LOGIT, {"y=b", "+x"}, "Missing or incomplete observations dropped: 2"},
        {ARIMA, {"y=y"}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(sikvo_command_word(c.code));
        load_data(holes_file());
        // Forgets the model of the round before. Otherwise get_last_model would return it and a
        // refused estimate could not be told from a successful one.
        set_as_last_model(nullptr, 0);
        selector *sr = selection_dialog(c.code, "sikvo: specify model", nullptr, do_model);
        ASSERT_NE(sr, nullptr);
        for (const std::string &a : c.actions) {
            act(sr, a);
        }
        selector_doit(nullptr, sr);
        drain_events();
        int type = 0;
        void *obj = get_last_model(&type);
        if (c.note == nullptr) {
            EXPECT_EQ(obj, nullptr);
            EXPECT_NE(std::string(dialogs_last_message()).find("consecutive observations"), std::string::npos)
                << dialogs_last_message();
            // A refusal leaves the dialog open, so it is closed here, and the checks of the model
            // window are skipped because there is none.
            if (open_selector != nullptr) {
                gtk_widget_destroy(open_selector->dialog);
                drain_events();
            }
            continue;
        }
        ASSERT_EQ(open_selector, nullptr) << dialogs_last_message();
        windata_t *vwin = get_viewer_for_data(obj);
        ASSERT_NE(vwin, nullptr);
        // The text is a newly allocated copy; it is freed only after the check, whose failure
        // message prints it.
        gchar *text = textview_get_text(vwin->text);
        EXPECT_NE(strstr(text, c.note), nullptr) << text;
        g_free(text);
        sikvo_viewer_destroy(vwin);
        drain_events();
    }
}

class SampleRevision : public ModelOptions {};

// A model estimated on the full sample, revised after the sample was
// narrowed: the program asks to restore the model's sample first.
TEST_F(SampleRevision, AnswerDecidesBetweenRestoringTheSampleAndNoDialog)
{
    struct {
        int response;
        bool opens;
        // Observations count from 0, so 15 is the last of the 16 in the full sample and 9 leaves
        // the first ten.
        int t2_after; // last observation of the sample afterwards
    } cases[] = {{GTK_RESPONSE_ACCEPT, true, 15}, {GTK_RESPONSE_NO, false, 9}};
    for (const auto &c : cases) {
        // Loaded again in each round, because the second answer leaves the sample narrowed.
        load_data(longley());
        selector *sr = selection_dialog(OLS, "sikvo: specify model", nullptr, do_model);
        select_named(sr->left_list, {"employed"});
        set_dependent_var_callback(nullptr, sr);
        select_named(sr->left_list, {"gnp"});
        add_to_rvars1_callback(nullptr, sr);
        selector_doit(nullptr, sr);
        ASSERT_EQ(open_selector, nullptr);
        int type = 0;
        windata_t *vwin = get_viewer_for_data(get_last_model(&type));
        ASSERT_NE(vwin, nullptr);
        // The sample is changed directly and no command is recorded for it. The "smpl --full"
        // expected below therefore comes from restoring the sample.
        dataset->t2 = 9;
        // The response has to be waiting before the callback runs, since the question is asked
        // inside it.
        dialog_test_queue_response(c.response);
        model_revise_callback(nullptr, vwin);
        EXPECT_EQ(open_selector != nullptr, c.opens) << c.response;
        EXPECT_EQ(dataset->t2, c.t2_after);
        if (c.opens) {
            EXPECT_EQ(last_command(), "smpl --full");
            gtk_widget_destroy(open_selector->dialog);
        }
        sikvo_viewer_destroy(vwin);
        dialog_test_clear_queue();
    }
}

} // namespace

namespace {

class RobustVariant : public ModelOptions {};

// The robust-variant button opens the preferences; the variant chosen
// there is the one the button then names.
TEST_F(RobustVariant, ButtonNamesTheVariantChosenInThePreferences)
{
    // the last round puts the default back for the other tests
    const char *before = "HC1";
    // Each variant differs from the one before it, starting from HC1, so a label that failed to
    // change would be noticed in every round.
    for (const char *variant : {"HC3", "HC0", "HC1"}) {
        SCOPED_TRACE(variant);
        load_data(mtcars());
        selector *sr = selection_dialog(OLS, "sikvo: specify model", nullptr, do_model);
        ASSERT_NE(sr, nullptr);
        act(sr, "[x] Robust standard errors");
        ASSERT_NE(sr->robust_combo, nullptr);
        ASSERT_STREQ(gtk_button_get_label(GTK_BUTTON(sr->robust_combo)), before);
        // the clustering question first (regular variants), then the preferences
        dialog_run regular;
        // This input only checks that the dialog has a help button and changes nothing in it.
        regular.input = [](GtkWidget *d) { EXPECT_NE(find_button(d, "gtk-help"), nullptr); };
        // The inputs are queued in the order in which the two dialogs appear. Both structs are
        // locals whose shown flags are read below, and the queue is cleared before they go out of
        // scope.
        queue_input(regular);
        dialog_run prefs;
        prefs.input = [variant](GtkWidget *d) {
            // The combo is reached through the settings variable and not by searching the dialog,
            // which is why d goes unused.
            GtkWidget *w = get_rc_var("HC_xsect")->widget;
            ASSERT_TRUE(GTK_IS_COMBO_BOX(w));
            GtkTreeModel *m = gtk_combo_box_get_model(GTK_COMBO_BOX(w));
            GtkTreeIter it;
            int i = 0;
            for (gboolean ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it), i++) {
                gchar *s = nullptr;
                gtk_tree_model_get(m, &it, 0, &s, -1);
                if (g_strcmp0(s, variant) == 0) gtk_combo_box_set_active(GTK_COMBO_BOX(w), i);
                g_free(s);
            }
            (void) d;
        };
        queue_input(prefs);
        gtk_button_clicked(GTK_BUTTON(sr->robust_combo));
        dialog_test_clear_queue();
        EXPECT_TRUE(regular.shown);
        EXPECT_TRUE(prefs.shown);
        // The choice is checked in two places: in the stored setting and on the button of the
        // model dialog, which is still open.
        EXPECT_STREQ(get_default_hc_string(OLS), variant);
        EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(sr->robust_combo)), variant);
        gtk_widget_destroy(sr->dialog);
        drain_events();
        clear_selector();
        // The setting outlasts the dialog, so the next round must find this variant on the button
        // of its new dialog.
        before = variant;
    }
}

} // namespace
