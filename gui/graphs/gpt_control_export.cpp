// Writing a shown plot with another gnuplot terminal: the plot file is
// copied into a temporary command file with a new terminal and output line
// and without the lines that only serve the screen, and gnuplot runs on it.
#include <cstring>
#include <string>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "gpt_control.h"
#include "graph_vector.h"
#include "dialogs.h"
#include "session.h"
#include "sikvowin32.h"

namespace {

// The directory and the name are joined as they stand, with no separator put between them. Files
// named this way are fixed ones, so a later run overwrites what an earlier one left.
std::string dot_file(const char *name)
{
    return std::string(sikvo_dotdir()) + name;
}

// Marks the first of the lines that ask gnuplot to report the bounds of the screen image.
// filter_gnuplot_file stops copying there, so both tests must hold: a print line that names some
// other file stays in the copy.
bool bounds_request(const char *line)
{
    return set_print_line(line) && strstr(line, "sikvotmp.png.bounds") != nullptr;
}

// Runs gnuplot on a revised copy of the plot; the copy is removed
// whatever happens. Errors of gnuplot are shown.
int run_revised(plotspec *spec, const std::string &outfile, const char *termline)
{
    std::string cmd = dot_file("gptout.tmp");
    int err = revise_plot_file(spec, cmd.c_str(), outfile.c_str(), termline);
    // revise_plot_file has already put up its own error box, so this failure is passed on without
    // a second message.
    if (err) return err;
    err = gnuplot_make_image(cmd.c_str());
    // gnuplot_make_image has returned by now, and err holds its result, so the command file can go
    // before the error is shown.
    g_remove(cmd.c_str());
    if (err) gui_errmsg(err);
    return err;
}

// A map carries its own proportions, so its pixel size is handed over before the terminal line is
// made. Other plot types leave the size setting alone.
void maybe_set_map_size(png_plot *plot)
{
    if (plot->spec->plot_type == PT_MAP) set_special_plot_size(plot->pixel_width, plot->pixel_height);
}

// A written graph in the system's viewer (not while testing).
void open_with_viewer(const std::string &path)
{
    if (!dialogs_test_mode()) win32_open_file(path.c_str());
}

} // namespace

// Copies line by line from wherever fpin stands and leaves both streams open for the caller to
// close. The plotfile name is needed to write the path of the data file in full; mono turns on the
// changes for black and white output.
void filter_gnuplot_file(int mono, const char *plotfile, FILE *fpin, FILE *fpout)
{
    char line[512];
    while (fgets(line, sizeof line, fpin) != nullptr) {
        // Everything from this line to the end of the file is left out, not just the line itself.
        if (bounds_request(line)) break;
        // the copy writes only where its own output line says
        if (!strncmp(line, "set term", 8) || !strncmp(line, "set enco", 8) || gp_line_sets_output(line)) {
            continue;
        }
        // The script builds this name with sprintf when it runs from its own place. The copy has
        // another name and place, so the data file is written out as the plot file's name plus
        // ".dat": for /tmp/a.plt that is /tmp/a.plt.dat.
        if (!strncmp(line, "datafile = sprint", 17)) {
            char quoted[MAXLEN * 2 + 8];
            std::string dat = std::string(plotfile) + ".dat";
            // Inside a double-quoted gnuplot string a backslash starts an escape, and Windows
            // accepts forward slashes in paths.
            for (char &c : dat) if (c == '\\') c = '/';
            fprintf(fpout, "datafile = %s\n", gp_quoted_filename(dat.c_str(), quoted, sizeof quoted));
        } else if (mono && strstr(line, "set linetype") && strstr(line, "rgb")) {
            // A line type with an explicit rgb colour would bring colour back after "set mono", so
            // it is dropped.
            continue;
        } else if (mono && strstr(line, "set style fill solid")) {
            // A solid fill of full density would print as a black block in monochrome; 0.3 gives a
            // light grey instead.
            fputs("set style fill solid 0.3\n", fpout);
        } else {
            fputs(line, fpout);
        }
    }
}

// Writes the header for the new output and then lets filter_gnuplot_file copy the rest. A given
// termline is used as it is; with null the line is made from the terminal, type, flags and font in
// spec. Returns 0 or 1, and each failure has been shown to the user by the time it returns.
int revise_plot_file(plotspec *spec, const char *cmdfile, const char *outfile, const char *termline)
{
    FILE *fpin = g_fopen(spec->file_name, "rb");
    if (fpin == nullptr) {
        file_read_errbox(spec->file_name);
        return 1;
    }
    FILE *fpout = g_fopen(cmdfile, "wb");
    if (fpout == nullptr) {
        fclose(fpin);
        file_write_errbox(cmdfile);
        return 1;
    }
    // Without an output name no terminal, encoding or output line is written, and the result is
    // just the filtered plot.
    if (outfile != nullptr && *outfile != '\0') {
        char buf[512];
        const char *term = termline ? termline
                                    : sikvo_gnuplot_term_line(spec->terminal, spec->plot_type, spec->flags,
                                                              spec->font, buf, sizeof buf);
        fprintf(fpout, "%s\n", term ? term : "");
        if (spec->flags & GPT_MONO) fputs("set mono\n", fpout);
        // The filter removes the encoding lines of the original, so one must come from here unless
        // the terminal line brings its own.
        if (term == nullptr || strstr(term, "set encoding") == nullptr) fputs("set encoding utf8\n", fpout);
        write_plot_output_line(outfile, fpout);
    }
    filter_gnuplot_file((spec->flags & GPT_MONO) != 0, spec->file_name, fpin, fpout);
    fclose(fpin);
    // Buffered text may not reach the disk until the file is closed, so a full disk can show up
    // here first. The result of fclose therefore decides whether the copy is good.
    int bad = fclose(fpout) != 0;
    if (bad) file_write_errbox(cmdfile);
    return bad;
}

int save_graph_to_file(png_plot *plot, const char *fname)
{
    // The size has to be set first, because the null termline below makes revise_plot_file work
    // out the terminal line itself.
    maybe_set_map_size(plot);
    int err = run_revised(plot->spec, fname, nullptr);
    // Monochrome holds for this one save. The flag is cleared after a failure too, or the next
    // drawing would come out without colour.
    plot->spec->flags &= ~GPT_MONO;
    return err;
}

int graph_display_pdf(png_plot *plot)
{
    // This stays set in the spec afterwards; code that writes another format sets the terminal
    // again before it does so.
    plot->spec->terminal = GP_TERM_PDF;
    std::string out = dot_file("sikvotmp.pdf");
    char term[128];
    const char *termline = nullptr;
    if (plot->spec->plot_type == PT_MAP) {
        double r = (double) plot->pixel_height / plot->pixel_width;
        // Fits the map into 5.5 by 8.5 and keeps its shape; r is height over width, and 8.5 / 5.5
        // is about 1.55. A map of 600 by 400 pixels has r = 0.67 and becomes 5.5 by 3.67, limited
        // by the width. One of 400 by 800 has r = 2 and becomes 4.25 by 8.5, limited by the
        // height.
        double w = r > 8.5 / 5.5 ? 8.5 / r : 5.5, h = r > 8.5 / 5.5 ? 8.5 : 5.5 * r;
        // In a locale with a decimal comma %g would write "4,25", and the comma is what separates
        // width from height in the size option.
        sikvo_push_c_numeric_locale();
        g_snprintf(term, sizeof term, "set term pdfcairo font \"sans,12\" size %g,%g", w, h);
        sikvo_pop_c_numeric_locale();
        termline = term;
    }
    int err = run_revised(plot->spec, out, termline);
    if (!err) open_with_viewer(out);
    return err;
}

int saver_preview_graph(plotspec *spec, const char *termline)
{
    // Any terminal other than EPS is previewed under the pdf name, so the termline given must
    // agree with spec->terminal.
    std::string out = dot_file(spec->terminal == GP_TERM_EPS ? "sikvotmp.eps" : "sikvotmp.pdf");
    int err = run_revised(spec, out, termline);
    if (!err) open_with_viewer(out);
    return err;
}

int saver_save_graph(plotspec *spec, const char *termline, const char *fname)
{
    return run_revised(spec, fname, termline);
}

namespace {

enum { CLIP_PDF, CLIP_SVG, CLIP_IMAGE };

// GTK calls this when a program asks for the data, which may be long after the copy was made, and
// info tells which of the offered formats it wants. The data is the plot_pdf kept by
// plot_copy_to_clipboard, and it is still needed for later requests, so it is not freed here.
void clip_get(GtkClipboard *, GtkSelectionData *sel, guint info, gpointer data)
{
    const plot_pdf *pdf = static_cast<const plot_pdf *>(data);
    if (info == CLIP_PDF) {
        gtk_selection_data_set(sel, gtk_selection_data_get_target(sel), 8,
                               (const guchar *) pdf->bytes.data(), (gint) pdf->bytes.size());
    } else if (info == CLIP_SVG) {
        std::string svg = pdf->svg();
        // GTK takes its own copy of the bytes, so the local string may go out of scope afterwards.
        gtk_selection_data_set(sel, gtk_selection_data_get_target(sel), 8, (const guchar *) svg.data(),
                               (gint) svg.size());
    } else if (GdkPixbuf *pix = pdf->pixbuf(800)) {
        gtk_selection_data_set_pixbuf(sel, pix);
        g_object_unref(pix);
    }
}

// GTK calls this when the clipboard gets other contents or is cleared; it ends the ownership that
// plot_copy_to_clipboard gave up with release().
void clip_clear(GtkClipboard *, gpointer data)
{
    delete static_cast<plot_pdf *>(data);
}

// One document of one page, the picture at its fixed place on the page.
void draw_plot_page(GtkPrintOperation *, GtkPrintContext *context, int, const plot_pdf *pdf)
{
    print_rect r = plot_print_rect(gtk_print_context_get_width(context), gtk_print_context_get_height(context),
                                   gtk_print_context_get_dpi_x(context), gtk_print_context_get_dpi_y(context));
    pdf->render(gtk_print_context_get_cairo_context(context), r.x, r.y, r.w, r.h, true);
}

} // namespace

// Draws the plot once and offers that drawing in several formats; clip_get converts it when one is
// asked for. Later changes to the plot do not alter what has been copied.
int plot_copy_to_clipboard(png_plot *plot)
{
    std::unique_ptr<plot_pdf> pdf = plot_pdf_draw(plot);
    if (pdf == nullptr) return ERR_EXTERNAL;
    GtkTargetList *list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add(list, gdk_atom_intern_static_string("application/pdf"), 0, CLIP_PDF);
    gtk_target_list_add(list, gdk_atom_intern_static_string("image/svg+xml"), 0, CLIP_SVG);
    // TRUE limits the image types to those gdk-pixbuf can write, since the picture has to be
    // encoded here for the program that pastes it.
    gtk_target_list_add_image_targets(list, CLIP_IMAGE, TRUE);
    int n = 0;
    GtkTargetEntry *targets = gtk_target_table_new_from_list(list, &n);
    gtk_target_list_unref(list);
    plot_pdf *held = pdf.release();
    if (!gtk_clipboard_set_with_data(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), targets, (guint) n,
                                     clip_get, clip_clear, held)) {
        // When the clipboard refuses the data GTK does not call clip_clear, so the drawing must be
        // deleted by hand.
        delete held;
        gtk_target_table_free(targets, n);
        errbox(_("Failed to put data on clipboard"));
        return ERR_EXTERNAL;
    }
    gtk_target_table_free(targets, n);
    return 0;
}

// With export_pdf the print operation writes to that file and opens no dialog, which also makes it
// usable in test mode. Without it the user gets the print dialog. A cancelled dialog counts as
// success and returns 0.
int print_plot(png_plot *plot, const char *export_pdf)
{
    if (export_pdf == nullptr && dialogs_test_mode()) return 0;  // no print dialog in tests
    std::unique_ptr<plot_pdf> pdf = plot_pdf_draw(plot);
    if (pdf == nullptr) return ERR_EXTERNAL;
    GtkPrintOperation *op = gtk_print_operation_new();
    gtk_print_operation_set_n_pages(op, 1);
    gtk_print_operation_set_job_name(op, "sikvo");
    // The handler gets a plain pointer, so pdf must live until gtk_print_operation_run has
    // returned, which it does as a local of this function.
    g_signal_connect(op, "draw-page", G_CALLBACK(draw_plot_page), pdf.get());
    GtkPrintOperationAction action = GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG;
    if (export_pdf != nullptr) {
        gtk_print_operation_set_export_filename(op, export_pdf);
        action = GTK_PRINT_OPERATION_ACTION_EXPORT;
    }
    GError *gerr = nullptr;
    GtkPrintOperationResult res = gtk_print_operation_run(op, action, GTK_WINDOW(plot->shell), &gerr);
    int err = 0;
    if (res == GTK_PRINT_OPERATION_RESULT_ERROR) {
        errbox(gerr != nullptr ? gerr->message : _("Printing failed"));
        g_clear_error(&gerr);
        err = ERR_EXTERNAL;
    }
    g_object_unref(op);
    return err;
}

namespace {

// What an interactive script already says about its output.
struct script_scan {
    bool window_term = false;
    bool file_term = false;
    bool pauses = false;
    int map_w = 0, map_h = 0;
};

// Looks for what dump_plot_buffer would otherwise add: a terminal, a pause, and for maps the size
// given in a "# geoplot" comment. The text itself is not changed. Both terminal flags can be set
// when a script names more than one.
script_scan pre_test_plot_buffer(const char *buf)
{
    script_scan scan;
    gchar **lines = g_strsplit(buf, "\n", -1);
    for (gchar **l = lines; *l != nullptr; l++) {
        const char *p = *l + strspn(*l, " \t");
        const char *term = *p != '#' ? strstr(p, "set term") : nullptr;
        if (term != nullptr) {
            // Skipping to the next blank passes over the rest of the word, so "set term qt" and
            // "set terminal qt" both give "qt". A line with no name after it gives an empty string
            // and counts as a file terminal.
            const char *w = strchr(term + 8, ' ');
            w = w != nullptr ? w + strspn(w, " ") : "";
            bool win = !strncmp(w, "win", 3) || !strncmp(w, "x11", 3) || !strncmp(w, "wxt", 3) ||
                       !strncmp(w, "qt", 2);
            (win ? scan.window_term : scan.file_term) = true;
        } else if (sscanf(p, "# geoplot %d %d", &scan.map_w, &scan.map_h) == 2) {
            // the map's size
        } else if (strstr(p, "pause ") != nullptr) {
            scan.pauses = true;
        }
    }
    g_strfreev(lines);
    return scan;
}

} // namespace

// Writes the script to fname. With interactive set it also adds a window terminal and a closing
// pause where the script has none of its own; otherwise the text goes out without them. A base
// name, if given, fixes where the data file of a map is found.
int dump_plot_buffer(const char *buf, const char *fname, int interactive, const char *base)
{
    FILE *fp = sikvo_fopen(fname, "wb");
    if (fp == nullptr) {
        file_write_errbox(fname);
        return ERR_FILE_OPEN;
    }
    script_scan scan;
    if (interactive) {
        scan = pre_test_plot_buffer(buf);
        const char *wterm = gnuplot_window_terminal();
        if (!scan.window_term && !scan.file_term && wterm != nullptr) {
            bool map = scan.map_w > 0 && scan.map_h > 0;
            fprintf(fp, "set term %s size %d,%d noenhanced\n", wterm, map ? scan.map_w : 640,
                    map ? scan.map_h : 420);
        }
    }
    if (base != nullptr && strstr(buf, "datafile = sp") != nullptr) {
        fputs(geoplot_with_datafile(buf, (std::string(base) + ".dat").c_str()).c_str(), fp);
    } else {
        fputs(buf, fp);
    }
    // The pause keeps the window responding to the mouse until it is closed. A script that writes
    // a file has no window to wait for, and one that pauses already needs no second pause.
    if (interactive && !scan.pauses && !scan.file_term) {
        size_t n = strlen(buf);
        // Without this the pause would be joined to an unfinished last line and spoil both
        // commands.
        if (n > 0 && buf[n - 1] != '\n') fputc('\n', fp);
        fputs("pause mouse close\n", fp);
    }
    fclose(fp);
    return 0;
}

namespace {

// Starts a program without waiting, gnuplot in it drawing with the
// window terminal.
int spawn_with_window_terminal(const gchar **argv, const char *wterm)
{
    // g_environ_setenv takes over the list it is given and returns the one to use from then on, so
    // a single g_strfreev frees it. The change touches the child's environment and not that of
    // this program.
    gchar **env = g_environ_setenv(g_get_environ(), "GNUTERM", wterm, TRUE);
    GError *gerr = nullptr;
    gboolean ok = g_spawn_async(nullptr, (gchar **) argv, env, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                nullptr, &gerr);
    g_strfreev(env);
    if (!ok) {
        errbox(gerr->message);
        g_error_free(gerr);
        return ERR_EXTERNAL;
    }
    return 0;
}

const char *window_terminal_or_say_so(void)
{
    const char *wterm = gnuplot_window_terminal();
    if (wterm == nullptr) {
        errbox(_("This gnuplot has no window terminal (wxt, qt or x11), so it cannot show "
                 "plots in a window of its own"));
    }
    return wterm;
}

// gnuplot on a script, drawing in a window that stays after gnuplot ends;
// a script that writes a file needs no window terminal.
int start_gnuplot_on(const char *script, bool needs_window)
{
    int err = gnuplot_file_check(script);
    // The check comes before the start because nothing waits for gnuplot afterwards, so its later
    // errors would not be reported here.
    if (err) {
        gui_errmsg(err);
        return err;
    }
    if (!needs_window) {
        return win32_run_async(sikvo_gnuplot_path(), script);
    }
    const char *wterm = window_terminal_or_say_so();
    if (wterm == nullptr) {
        return ERR_EXTERNAL;
    }
    const gchar *argv[] = {sikvo_gnuplot_path(), "-persist", script, nullptr};
    return spawn_with_window_terminal(argv, wterm);
}

int view_interactively(const char *text, const char *base)
{
    std::string path = dot_file("showtmp.gp");
    int err = dump_plot_buffer(text, path.c_str(), 1, base);
    // The file is left in place, as gnuplot may still be reading it when this returns; the next
    // view overwrites it. The user's own text decides whether a window is needed.
    if (!err) err = start_gnuplot_on(path.c_str(), !pre_test_plot_buffer(text).file_term);
    return err;
}

} // namespace

// A script opened from a session graph finds its data beside that graph's file, so the graph's
// name is passed as base. For any other window base stays null and the data line is left as
// written.
void run_gnuplot_script(const char *buf, windata_t *vwin)
{
    char *base = nullptr;
    if (vwin != nullptr && (vwin->flags & VW_PLOT_CMDS) && vwin->data != nullptr) {
        base = session_graph_get_filename(static_cast<session_graph *>(vwin->data));
    }
    view_interactively(buf, base);
    g_free(base);
}

int gnuplot_view_session_graph(const char *fname)
{
    gchar *text = nullptr;
    if (!g_file_get_contents(fname, &text, nullptr, nullptr)) {
        return ERR_FILE_OPEN;
    }
    // The graph's own file is the base, so a map run from the temporary script still reads
    // fname.dat.
    int err = view_interactively(text, fname);
    g_free(text);
    return err;
}

int gnuplot_view_3d(const char *fname)
{
    // Runs the file itself, not a copy, so no terminal or pause is added; GNUTERM and -persist
    // give the window.
    return start_gnuplot_on(fname, true);
}

// gnuplot's own command line, in a terminal window.
void launch_gnuplot_interactive(GtkAction *, gpointer)
{
    const char *wterm = window_terminal_or_say_so();
    if (wterm == nullptr) {
        return;
    }
    gchar *term = g_find_program_in_path("x-terminal-emulator");
    if (term == nullptr) term = g_find_program_in_path("xterm");
    if (term == nullptr) {
        errbox(_("No terminal program (x-terminal-emulator or xterm) was found to run gnuplot in"));
        return;
    }
    const gchar *argv[] = {term, "-e", sikvo_gnuplot_path(), nullptr};
    // The terminal program passes its environment on to gnuplot, which is how GNUTERM reaches it.
    // A failed start has been shown already, so the result is not used.
    spawn_with_window_terminal(argv, wterm);
    g_free(term);
}
