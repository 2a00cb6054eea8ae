// Helpers of the tests of copied, saved, typeset and printed output: small
// datasets, model and output windows, the clipboard read back, files.
#ifndef OUTPUT_TEST_UTIL_H
#define OUTPUT_TEST_UTIL_H

#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "gui_test_util.h"
#include "test_mainwin_fixture.h"
#include "base_utils.h"
#include "gui_utils.h"
#include "sikvo.h"
#include "viewers.h"

// Ten annual observations from 2001 of y_1 and x (markers: labels in place
// of the dates, as a cross-section).
inline void output_test_dataset(const std::vector<const char *> &markers = {})
{
    static bool core = false;
    if (!core) {
        libsikvo_init();
        library_command_init();
        test_main_window();
        core = true;
    }
    if (dataset != nullptr) {
        destroy_dataset(dataset);
    }
    const int n = markers.empty() ? 10 : (int) markers.size();
    dataset = create_new_dataset(3, n, markers.empty() ? 0 : 1);
    const double y[] = {3.1, 4.2, 4.8, 6.3, 6.9, 8.4, 8.8, 10.5, 11.2, 12.1};
    g_strlcpy(dataset->varname[1], "y_1", VNAMELEN);
    g_strlcpy(dataset->varname[2], "x", VNAMELEN);
    for (int t = 0; t < n; t++) {
        dataset->Z[1][t] = y[t % 10];
        dataset->Z[2][t] = t + 1;
    }
    if (markers.empty()) {
        simple_set_obs(dataset, 1, "2001", OPT_T);
    } else {
        for (int t = 0; t < n; t++) {
            dataset_set_marker(dataset, t, markers[t], nullptr);
        }
    }
    data_status = 1;
}

// OLS of y_1 on the constant and x over observations t1..t2.
inline MODEL *output_test_ols(int t1, int t2)
{
    int list[] = {3, 1, 0, 2};
    dataset->t1 = t1;
    dataset->t2 = t2;
    MODEL *pmod = sikvo_model_new();
    *pmod = lsq(list, dataset, OLS, OPT_NONE);
    pmod->refcount = 0;
    dataset->t1 = 0;
    dataset->t2 = dataset->n - 1;
    return pmod;
}

inline windata_t *output_test_model_window(MODEL *pmod)
{
    PRN *prn = nullptr;
    bufopen(&prn);
    printmodel(pmod, dataset, OPT_NONE, prn);
    return view_model(prn, pmod, nullptr);
}

// A window of the role showing some text and holding data.
inline windata_t *output_test_window(int role, gpointer data, const char *text = "output\n")
{
    PRN *prn = nullptr;
    bufopen(&prn);
    pputs(prn, text);
    return view_buffer(prn, 60, 300, "sikvo: output", role, data);
}

// The clipboard's content for a target ("text/rtf"), or its text (NULL).
inline std::string clipboard_content(const char *target = nullptr)
{
    GtkClipboard *cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    std::string out;
    if (target == nullptr) {
        gchar *s = gtk_clipboard_wait_for_text(cb);
        out = s != nullptr ? s : "";
        g_free(s);
        return out;
    }
    GtkSelectionData *d = gtk_clipboard_wait_for_contents(cb, gdk_atom_intern(target, FALSE));
    if (d != nullptr) {
        gint len = 0;
        const guchar *p = gtk_selection_data_get_data_with_length(d, &len);
        if (p != nullptr && len > 0) out.assign((const char *) p, (size_t) len);
        gtk_selection_data_free(d);
    }
    return out;
}

inline void clear_clipboard(void)
{
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "", 0);
}

inline std::string without_cr(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (c != '\r') out += c;
    }
    return out;
}

inline std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_file(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline bool file_exists(const std::string &path)
{
    return g_file_test(path.c_str(), G_FILE_TEST_EXISTS);
}

#endif
