// Function definitions of the open scripts: which texts define functions,
// loading them into the editor's core without running anything else, and
// Alt+. / Alt+, jumps between a call and its definition, across pages.
#include <string>
#include <gtest/gtest.h>

#include "edit_test_util.h"
#include "backrefs.h"
#include "editbar.h"
#include "load_functions.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new EditorEnv);

const char *library_text = "# helpers\n"
                           "function scalar twice (scalar x)\n"
                           "    return 2 * x\n"
                           "end function\n"
                           "\n"
                           "function scalar thrice (scalar x)\n"
                           "    return 3 * x\n"
                           "end function\n";

const char *caller_text = "scalar a = twice(1)\n"
                          "scalar b = thrice(a)\n"
                          "print b\n";

int offset_of(windata_t *vwin, const char *what)
{
    std::string text = page_text(vwin);
    return (int) g_utf8_pointer_to_offset(text.c_str(), text.c_str() + text.find(what));
}

int current_page(void)
{
    return gtk_notebook_get_current_page(editor_notebook());
}

bool popup_has_back(windata_t *vwin)
{
    GtkWidget *menu = build_text_popup(vwin);
    GList *items = gtk_container_get_children(GTK_CONTAINER(menu));
    bool back = items != nullptr &&
                strcmp(gtk_menu_item_get_label(GTK_MENU_ITEM(items->data)), "Back") == 0;
    g_list_free(items);
    gtk_widget_destroy(menu);
    return back;
}

TEST(EditorFunctions, WhichTextsDefineFunctions)
{
    struct {
        const char *text;
        int has;
    } cases[] = {
        {library_text, 1},
        {"print 1\n", 0},
        {"# a comment about a function here\nprint 1\n", 0},
        {"  # the function keyword mid-line: function f\n", 0},
        {"print 1\nfunction void f (void)\nend function\n", 1},
    };
    GtkWidget *view = gtk_text_view_new();
    g_object_ref_sink(view);
    for (auto &c : cases) {
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), c.text, -1);
        EXPECT_EQ(textview_has_functions(view), c.has) << c.text;
    }
    g_object_unref(view);
}

TEST(EditorFunctions, LoadingCompilesDefinitionsAndRunsNothingElse)
{
    std::string text = "scalar outside = 5\n"
                       "function scalar plus_one (scalar x)\n"
                       "    return x + 1\n"
                       "end function\n"
                       "print \"not printed\"\n"
                       "function scalar joined (scalar x, \\\n"
                       "    scalar y)\n"
                       "    return x + y\n"
                       "end function\n";
    windata_t *page = open_page(write_script("defs.inp", text));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(load_functions(page, 0), 0);
    EXPECT_NE(get_user_function_by_name("plus_one"), nullptr);
    // a header split over two lines is joined before it is read
    EXPECT_NE(get_user_function_by_name("joined"), nullptr);
    EXPECT_EQ(get_user_var_by_name("outside"), nullptr);

    // an error in a definition: the core's message with the line; the
    // definitions before it stay known
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(page->text)),
                             "function scalar kept (scalar x)\n    return x\nend function\n"
                             "function scalar broken (scalar x\n",
                             -1);
    int before = dialogs_n_messages();
    EXPECT_NE(load_functions(page, 0), 0);
    EXPECT_EQ(dialogs_n_messages(), before + 1);
    EXPECT_NE(std::string(dialogs_last_message()).find("function scalar broken"), std::string::npos)
        << dialogs_last_message();
    EXPECT_NE(get_user_function_by_name("kept"), nullptr);
    close_editor();
    // the functions loaded here would answer the next test's jumps
    sikvo_functions_cleanup();
}

TEST(EditorFunctions, AltDotJumpsToTheDefinitionAndAltCommaBack)
{
    windata_t *lib = open_page(write_script("lib.inp", library_text));
    windata_t *use = open_page(write_script("use.inp", caller_text));
    ASSERT_NE(use, nullptr);
    EXPECT_EQ(current_page(), 1);
    EXPECT_FALSE(popup_has_back(use));

    // from the call in page 2 to the definition in page 1
    place_cursor(use, "hrice(a)");
    int start = cursor_offset(use);
    EXPECT_TRUE(press_key(use, GDK_KEY_period, GDK_MOD1_MASK));
    EXPECT_EQ(current_page(), 0);
    EXPECT_EQ(cursor_offset(lib), offset_of(lib, "function scalar thrice"));
    EXPECT_TRUE(popup_has_back(lib));

    // a second jump within page 1, then two steps back retrace both
    place_cursor(lib, "return 3");
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(lib->text));
    gtk_text_buffer_insert_at_cursor(buf, "x = twice(x)\n    ", -1);
    place_cursor(lib, "wice(x)");
    int mid = cursor_offset(lib);
    press_key(lib, GDK_KEY_period, GDK_MOD1_MASK);
    EXPECT_EQ(cursor_offset(lib), offset_of(lib, "function scalar twice"));
    press_key(lib, GDK_KEY_comma, GDK_MOD1_MASK);
    EXPECT_EQ(current_page(), 0);
    EXPECT_EQ(cursor_offset(lib), mid);
    press_key(lib, GDK_KEY_comma, GDK_MOD1_MASK);
    EXPECT_EQ(current_page(), 1);
    EXPECT_EQ(cursor_offset(use), start);
    EXPECT_FALSE(popup_has_back(use));
    pump(0.05);
    // nothing left to go back to: nothing happens
    editor_go_back();
    EXPECT_EQ(current_page(), 1);
    close_editor();
    sikvo_functions_cleanup();
}

TEST(EditorFunctions, WhatAJumpDoesNotFind)
{
    open_page(write_script("defs2.inp", "function scalar  spaced (scalar x)\n    return x\nend function\n"
                                        "function scalar known (scalar x)\n    return x\nend function\n"));
    windata_t *use = open_page(write_script("calls.inp", "print nosuch(1)\nprint spaced(1)\n"));
    ASSERT_NE(use, nullptr);
    // a name that is no user function
    place_cursor(use, "osuch(");
    press_key(use, GDK_KEY_period, GDK_MOD1_MASK);
    EXPECT_STREQ(dialogs_last_message(), "Function was not found");
    EXPECT_FALSE(editor_has_backref());
    // a definition written with two spaces is not the searched text
    place_cursor(use, "paced(1)");
    int at = cursor_offset(use);
    press_key(use, GDK_KEY_period, GDK_MOD1_MASK);
    EXPECT_EQ(current_page(), 1);
    EXPECT_EQ(cursor_offset(use), at);
    EXPECT_FALSE(editor_has_backref());

    // Back after the page it came from was closed does no harm
    place_cursor(use, "print spaced");
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(use->text)), "print known(1)\n", -1);
    place_cursor(use, "nown(");
    press_key(use, GDK_KEY_period, GDK_MOD1_MASK);
    ASSERT_TRUE(editor_has_backref());
    tabwin_tab_destroy(use);
    pump(0.05);
    editor_go_back();
    EXPECT_EQ(gtk_notebook_get_n_pages(editor_notebook()), 1);
    close_editor();
}

} // namespace
