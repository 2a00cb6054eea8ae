// Helpers of the calculator tests: opening a mode as its menu row does,
// filling a page and reading the window the answer goes to.
#ifndef CALC_TEST_UTIL_H
#define CALC_TEST_UTIL_H

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "calculator.h"
#include "calculator_priv.h"
#include "cmdunit_test_util.h"
#include "gui_test_util.h"
#include "temp_home.h"
#include "winstack.h"

inline GtkWidget *toplevel_titled(const char *title)
{
    GtkWidget *found = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        const char *t = gtk_window_get_title(GTK_WINDOW(l->data));
        if (t != nullptr && strcmp(t, title) == 0 && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
            found = GTK_WIDGET(l->data);
        }
    }
    g_list_free(tops);
    return found;
}

inline int count_titled(const char *title)
{
    int n = 0;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        const char *t = gtk_window_get_title(GTK_WINDOW(l->data));
        if (t != nullptr && strcmp(t, title) == 0) n++;
    }
    g_list_free(tops);
    return n;
}

// Opens a calculator mode as its menu row does; its window record.
inline calculator_window *open_calc(const char *action_name, const char *title)
{
    GtkAction *a = gtk_action_new(action_name, action_name, nullptr, nullptr);
    stats_calculator(a, nullptr);
    g_object_unref(a);
    GtkWidget *w = toplevel_titled(title);
    return w != nullptr ? (calculator_window *) g_object_get_data(G_OBJECT(w), "gchild") : nullptr;
}

inline void show_page(calculator_window *cw, int page)
{
    gtk_notebook_set_current_page(GTK_NOTEBOOK(cw->notebook), page);
}

// Types the texts into the page's entries, in order, then presses OK.
inline void fill_and_ok(calculator_window *cw, int page, const std::vector<std::string> &texts)
{
    show_page(cw, page);
    dist_page &dp = cw->dpages[page];
    for (size_t i = 0; i < texts.size(); i++) {
        ASSERT_NE(dp.entry[i], nullptr) << "entry " << i;
        gtk_entry_set_text(GTK_ENTRY(dp.entry[i]), texts[i].c_str());
    }
    press_button(cw->window, (gpointer) "gtk-ok");
}

// The text of the viewer titled so, which is then closed; "" when none.
inline std::string take_viewer_text(const char *title)
{
    GtkWidget *w = toplevel_titled(title);
    if (w == nullptr) return "";
    auto *vwin = (windata_t *) g_object_get_data(G_OBJECT(w), "vwin");
    std::string s = vwin != nullptr ? view_text(vwin->text) : "";
    gtk_widget_destroy(w);
    return s;
}

// The number printed after the first occurrence of key, or NaN.
inline double number_after(const std::string &text, const std::string &key)
{
    size_t p = text.find(key);
    if (p == std::string::npos) return NAN;
    return g_ascii_strtod(text.c_str() + p + key.size(), nullptr);
}

inline std::string file_text(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::vector<std::vector<std::string>> calc_fixture_rows(const char *name)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(file_text(test_fixture_path((std::string("calc/") + name).c_str())));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ss(line);
        std::vector<std::string> row;
        std::string w;
        while (ss >> w) row.push_back(w);
        if (!row.empty()) rows.push_back(row);
    }
    return rows;
}

inline void expect_rel(double got, double want, double tol, const std::string &what)
{
    EXPECT_NEAR(got, want, tol * std::max(1e-300, fabs(want))) << what;
}

#endif
