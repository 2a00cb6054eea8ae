// Print objects.
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>
#include <new>
#include <unistd.h>
#include <glib/gstdio.h>

#include "sikvo/print.h"
#include "sikvo/strutils.h"

// Gives one printing interface over memory buffers, files, temporary files and standard streams.
// The writers ask out_stream for a target and append to buf when there is none, so a null stream
// is what selects memory. Redirections stack on top of either kind and take the output until
// print_end_redirection removes them. A save position marks a byte offset in the buffer from which
// a chunk can be copied later. A printer comes from one of the constructors and ends in
// sikvo_print_destroy, which also closes the redirections left open.
struct sikvo_print_ {
    int kind = SIKVO_PRINT_BUFFER;
    FILE *fp = nullptr;          // file, temporary file or stream
    // Decides whether destroy closes the stream or just flushes it; the standard streams are not
    // owned.
    bool owns_fp = false;
    std::string buf;             // memory kinds
    bool is_buffer = false;
    std::string fname;           // named or temporary file
    bool is_tempfile = false;
    int format = FORMAT_TXT;
    bool has_minus = false;
    bool doc = false;
    // Byte offset into buf, with -1 for no saved position. Emptying the buffer resets it, because
    // the offset would then point at text that is gone.
    long savepos = -1;
    char delim = ',';
    std::string trimmed;         // scratch for get_trimmed_buffer
    // outfile redirection: a stack of streams that take the output
    struct redirect { FILE *fp; std::string fname; };
    std::vector<redirect> redir;
};

namespace {

// The innermost redirection wins over the printer's own stream. Null is a normal answer for a
// buffer and tells the caller to write to buf.
FILE *out_stream(PRN *prn)
{
    if (!prn->redir.empty()) {
        return prn->redir.back().fp;
    }
    return prn->fp;
}

} // namespace

// Any kind except standard output gets a memory buffer. The allocation doesn't throw, so running
// out of memory is reported through err, which may be null.
PRN *sikvo_print_new(int kind, int *err)
{
    PRN *prn = new (std::nothrow) sikvo_print_;
    if (prn == nullptr) {
        if (err) *err = ERR_NO_MEMORY;
        return nullptr;
    }
    if (err) *err = 0;
    if (kind == SIKVO_PRINT_STDOUT) {
        prn->kind = kind;
        prn->fp = stdout;
    } else {
        prn->kind = (kind == SIKVO_PRINT_THROWAWAY) ? kind : SIKVO_PRINT_BUFFER;
        prn->is_buffer = true;
    }
    return prn;
}

// Takes over buf: the text is copied and the original freed at once, so it must come from malloc
// and the caller must not touch it again. A null buf gives an empty printer.
PRN *sikvo_print_new_with_buffer(char *buf)
{
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    if (prn != nullptr && buf != nullptr) {
        prn->buf = buf;
        free(buf);
    }
    return prn;
}

// The counterpart for text allocated by GLib, which is released with g_free.
PRN *sikvo_print_new_with_gchar_buffer(gchar *buf)
{
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    if (prn != nullptr && buf != nullptr) {
        prn->buf = buf;
        g_free(buf);
    }
    return prn;
}

PRN *sikvo_print_new_with_filename(const char *fname, int *err)
{
    if (fname == nullptr || *fname == '\0') {
        if (err) *err = ERR_FILE_OPEN;
        return nullptr;
    }
    // Opening empties an existing file, so its old contents are gone even if nothing is printed.
    FILE *fp = g_fopen(fname, "wb");
    if (fp == nullptr) {
        sikvo_errmsg_sprintf("Couldn't write to %s", fname);
        if (err) *err = ERR_FILE_OPEN;
        return nullptr;
    }
    PRN *prn = new sikvo_print_;
    prn->kind = 2;
    prn->fp = fp;
    prn->owns_fp = true;
    prn->fname = fname;
    if (err) *err = 0;
    return prn;
}

PRN *sikvo_print_new_with_tempfile(int *err)
{
    std::string tmpl = std::string(sikvo_dotdir()) + "prntmp.XXXXXX";
    // A writable copy with its own terminating null is needed, because sikvo_mktemp replaces the
    // X's in place; fname then takes the real name from it.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    FILE *fp = sikvo_mktemp(name.data(), "w+b");
    if (fp == nullptr) {
        sikvo_errmsg_set("Couldn't open a temporary file");
        if (err) *err = ERR_FILE_OPEN;
        return nullptr;
    }
    PRN *prn = new sikvo_print_;
    prn->kind = 2;
    prn->fp = fp;
    prn->owns_fp = true;
    prn->fname = name.data();
    prn->is_tempfile = true;
    if (err) *err = 0;
    return prn;
}

// The printer becomes the owner of the stream and closes it on destroy, except for stdout and
// stderr.
PRN *sikvo_print_new_with_stream(FILE *fp)
{
    if (fp == nullptr) {
        return nullptr;
    }
    PRN *prn = new sikvo_print_;
    prn->kind = 2;
    prn->fp = fp;
    prn->owns_fp = (fp != stdout && fp != stderr);
    return prn;
}

void sikvo_print_destroy(PRN *prn)
{
    if (prn == nullptr) {
        return;
    }
    // Redirections go first, so their streams are closed before the printer that lists them is
    // deleted.
    while (!prn->redir.empty()) {
        print_end_redirection(prn);
    }
    if (prn->fp != nullptr) {
        if (prn->owns_fp) {
            fclose(prn->fp);
        } else {
            fflush(prn->fp);
        }
    }
    delete prn;
}

// Returns the number of bytes formatted, or a negative value on a format error, in which case the
// buffer is unchanged.
int vpprintf(PRN *prn, const char *fmt, va_list ap)
{
    if (prn == nullptr || fmt == nullptr) {
        return 0;
    }
    FILE *fp = out_stream(prn);
    if (fp != nullptr) {
        return vfprintf(fp, fmt, ap);
    }
    va_list cp;
    // The first vsnprintf consumes its argument list, so it gets the copy and ap stays usable for
    // a second pass.
    va_copy(cp, ap);
    char small[512];
    int n = vsnprintf(small, sizeof small, fmt, cp);
    va_end(cp);
    if (n < 0) {
        return n;
    }
    // vsnprintf reports the length without the terminating null: 511 bytes still fit in small,
    // while 512 need the second pass.
    if ((size_t) n < sizeof small) {
        prn->buf.append(small, (size_t) n);
    } else {
        size_t old = prn->buf.size();
        // The extra byte makes room for the null that vsnprintf writes; the second resize takes it
        // off again, so later text follows directly.
        prn->buf.resize(old + (size_t) n + 1);
        vsnprintf(&prn->buf[old], (size_t) n + 1, fmt, ap);
        prn->buf.resize(old + (size_t) n);
    }
    return n;
}

int pprintf(PRN *prn, const char *fmt, ...)
{
    if (prn == nullptr) {
        return 0;
    }
    va_list ap;
    va_start(ap, fmt);
    int n = vpprintf(prn, fmt, ap);
    va_end(ap);
    return n;
}

// Returns the length in bytes, whatever came of the write to a stream.
int pputs(PRN *prn, const char *s)
{
    if (prn == nullptr || s == nullptr) {
        return 0;
    }
    FILE *fp = out_stream(prn);
    size_t n = strlen(s);
    if (fp != nullptr) {
        fputs(s, fp);
    } else {
        prn->buf.append(s, n);
    }
    return (int) n;
}

int pputc(PRN *prn, int c)
{
    if (prn == nullptr) {
        return 0;
    }
    FILE *fp = out_stream(prn);
    if (fp != nullptr) {
        fputc(c, fp);
    } else {
        prn->buf.push_back((char) c);
    }
    return 1;
}

// The pointer refers to the live buffer, so further printing can invalidate it. Text sent to a
// redirection is not in it.
const char *sikvo_print_get_buffer(PRN *prn)
{
    if (prn == nullptr || !prn->is_buffer) {
        return nullptr;
    }
    return prn->buf.c_str();
}

// Cuts the buffer itself and not a copy, so the trailing white space is gone for later readers
// too. "ab \n\n" has its last wanted byte at 1 and is cut to length 2; a buffer of white space
// alone becomes empty.
const char *sikvo_print_get_trimmed_buffer(PRN *prn)
{
    if (prn == nullptr || !prn->is_buffer) {
        return nullptr;
    }
    size_t end = prn->buf.find_last_not_of(" \t\r\n");
    prn->buf.resize(end == std::string::npos ? 0 : end + 1);
    return prn->buf.c_str();
}

// Hands over a malloc copy that the caller releases with free, and leaves the printer empty and
// ready for more.
char *sikvo_print_steal_buffer(PRN *prn)
{
    if (prn == nullptr || !prn->is_buffer) {
        return nullptr;
    }
    char *s = (char *) malloc(prn->buf.size() + 1);
    if (s != nullptr) {
        memcpy(s, prn->buf.c_str(), prn->buf.size() + 1);
    }
    prn->buf.clear();
    prn->savepos = -1;
    return s;
}

int sikvo_print_reset_buffer(PRN *prn)
{
    if (prn == nullptr || !prn->is_buffer) {
        return 1;
    }
    prn->buf.clear();
    prn->savepos = -1;
    return 0;
}

// Width is counted in UTF-8 characters and not bytes. "ab\ncdé\n" gives width 3 and 2 lines, as a
// final newline starts no further line. A printer without a buffer gives 0 and 0.
void sikvo_print_get_size(PRN *prn, int *width, int *lines)
{
    int w = 0, nl = 0;
    if (prn != nullptr && prn->is_buffer) {
        const char *s = prn->buf.c_str();
        while (*s) {
            const char *e = strchr(s, '\n');
            size_t len = e ? (size_t)(e - s) : strlen(s);
            glong chars = g_utf8_strlen(s, (gssize) len);
            if (chars > w) w = (int) chars;
            nl++;
            if (e == nullptr) break;
            s = e + 1;
        }
    }
    if (width) *width = w;
    if (lines) *lines = nl;
}

void sikvo_print_set_save_position(PRN *prn)
{
    if (prn != nullptr && prn->is_buffer) {
        prn->savepos = (long) prn->buf.size();
    }
}

void sikvo_print_unset_save_position(PRN *prn)
{
    if (prn != nullptr) {
        prn->savepos = -1;
    }
}

char *sikvo_print_get_chunk(PRN *prn)
{
    if (prn == nullptr || !prn->is_buffer || prn->savepos < 0) {
        return nullptr;
    }
    return sikvo_print_get_chunk_at(prn, (int) prn->savepos);
}

char *sikvo_print_get_chunk_at(PRN *prn, int pos)
{
    // A position equal to the size is allowed and gives an empty string. A larger one, possible
    // after trimming, gives null.
    if (prn == nullptr || !prn->is_buffer || pos < 0 || (size_t) pos > prn->buf.size()) {
        return nullptr;
    }
    return g_strdup(prn->buf.c_str() + pos);
}

// Counts bytes in the buffer, or asks the printer's own stream for its position; an active
// redirection plays no part.
int sikvo_print_tell(PRN *prn)
{
    if (prn == nullptr) {
        return -1;
    }
    if (prn->is_buffer) {
        return (int) prn->buf.size();
    }
    return prn->fp ? (int) ftell(prn->fp) : -1;
}

int sikvo_print_is_buffer(PRN *prn)
{
    return prn != nullptr && prn->is_buffer;
}

// Tests just for a stored name, so a printer opened on a named file answers too.
const char *sikvo_print_get_tempfile_name(PRN *prn)
{
    if (prn == nullptr || prn->fname.empty()) {
        return nullptr;
    }
    return prn->fname.c_str();
}

char *sikvo_print_read_tempfile(PRN *prn, int *err)
{
    if (prn == nullptr || prn->fp == nullptr || prn->fname.empty()) {
        if (err) *err = ERR_FILE_OPEN;
        return nullptr;
    }
    // Text still held by the stream has to reach the disk first, because the file is read back by
    // name through a separate open. The caller frees the result with g_free.
    fflush(prn->fp);
    gchar *text = nullptr;
    if (!g_file_get_contents(prn->fname.c_str(), &text, nullptr, nullptr)) {
        if (err) *err = ERR_FILE_OPEN;
        return nullptr;
    }
    if (err) *err = 0;
    return text;
}

// A null oldpath means the printer's own file. On failure the stored name and the temporary mark
// stay as they were.
int sikvo_print_rename_file(PRN *prn, const char *oldpath, const char *newpath)
{
    if (prn == nullptr || prn->fp == nullptr || newpath == nullptr) {
        return ERR_FILE_OPEN;
    }
    const char *from = oldpath ? oldpath : prn->fname.c_str();
    fflush(prn->fp);
    if (g_rename(from, newpath) != 0) {
        sikvo_errmsg_sprintf("Couldn't rename %s to %s", from, newpath);
        return ERR_FILE_OPEN;
    }
    // The open stream follows the file through the rename.
    prn->fname = newpath;
    // The file now has a name chosen by the caller and no longer counts as temporary.
    prn->is_tempfile = false;
    return 0;
}

void sikvo_print_flush_stream(PRN *prn)
{
    if (prn != nullptr && out_stream(prn) != nullptr) {
        fflush(out_stream(prn));
    }
}

int sikvo_print_has_tempfile(PRN *prn)
{
    return prn != nullptr && prn->is_tempfile;
}

FILE *sikvo_print_get_stream(PRN *prn)
{
    return prn ? out_stream(prn) : nullptr;
}

void sikvo_print_set_format(PRN *prn, int format)
{
    if (prn != nullptr) {
        prn->format = format;
    }
}

int prn_format(PRN *prn)
{
    return prn ? prn->format : 0;
}

// The format is a set of flags, and plain means that none of these four is set; other flags such
// as landscape don't matter. A null printer counts as neither plain nor anything else.
int plain_format(PRN *prn)
{
    return prn ? (prn->format & (FORMAT_TEX | FORMAT_RTF | FORMAT_RTF_TXT | FORMAT_CSV)) == 0 : 0;
}

int tex_format(PRN *prn)
{
    return prn ? (prn->format & FORMAT_TEX) != 0 : 0;
}

int rtf_format(PRN *prn)
{
    return prn ? (prn->format & (FORMAT_RTF | FORMAT_RTF_TXT)) != 0 : 0;
}

int csv_format(PRN *prn)
{
    return prn ? (prn->format & FORMAT_CSV) != 0 : 0;
}

// True for TeX output with the document flag switched on by sikvo_print_toggle_doc_flag.
int tex_doc_format(PRN *prn)
{
    return prn ? (tex_format(prn) && prn->doc) : 0;
}

void sikvo_print_toggle_doc_flag(PRN *prn)
{
    if (prn != nullptr) {
        prn->doc = !prn->doc;
    }
}

void sikvo_print_set_has_minus(PRN *prn, int flag)
{
    if (prn != nullptr) {
        prn->has_minus = flag != 0;
    }
}

int sikvo_print_has_minus(PRN *prn)
{
    return prn ? prn->has_minus : 0;
}

char prn_delim(PRN *prn)
{
    return prn ? prn->delim : ',';
}

void sikvo_print_set_delim(PRN *prn, char c)
{
    if (prn != nullptr) {
        prn->delim = c;
    }
}

int print_redirection_level(PRN *prn)
{
    return prn ? (int) prn->redir.size() : 0;
}

// The printer takes over the stream and closes it when the redirection ends. Calls can nest, each
// one covering the one before.
int print_start_redirection(PRN *prn, FILE *fp, const char *fname)
{
    if (prn == nullptr || fp == nullptr) {
        return ERR_INVALID_ARG;
    }
    prn->redir.push_back({fp, fname ? fname : ""});
    return 0;
}

int print_end_redirection(PRN *prn)
{
    if (prn == nullptr || prn->redir.empty()) {
        return ERR_INVALID_ARG;
    }
    FILE *fp = prn->redir.back().fp;
    prn->redir.pop_back();
    // The standard streams belong to the process and stay open. Once the entry is gone, output
    // returns to the stream or buffer beneath it.
    if (fp != stdout && fp != stderr) {
        fclose(fp);
    }
    return 0;
}

void bufspace(int n, PRN *prn)
{
    for (int i = 0; i < n; i++) {
        pputc(prn, ' ');
    }
}

// Measures in characters, so accented text is centred properly. "abc" in width 8 gets 2 spaces on
// the left and 3 on the right, the odd one going right. Text as wide as the field or wider is
// printed whole.
void print_centered(const char *s, int width, PRN *prn)
{
    int len = (int) g_utf8_strlen(s, -1);
    if (len >= width) {
        pputs(prn, s);
    } else {
        int off = (width - len) / 2;
        bufspace(off, prn);
        pputs(prn, s);
        bufspace(width - len - off, prn);
    }
}

// Echo a command line from column 2, breaking it before column 78 at a
// space, with " \" continuations.
void safe_print_line(const char *line, PRN *prn)
{
    const int maxw = 76;
    std::string s = line ? line : "";
    size_t pos = 0;
    bool first = true;
    while (pos < s.size()) {
        // The first line may take 74 bytes; later ones take 72, as they start with two spaces.
        size_t room = first ? maxw - 2 : maxw - 4;
        if (s.size() - pos <= room) {
            pprintf(prn, "%s%s\n", first ? "" : "  ", s.c_str() + pos);
            return;
        }
        // Takes the last space within reach. In a 100-byte line with spaces at 70 and 90, the
        // first piece is 70 bytes, and the remaining 29 fit on the second line.
        size_t brk = s.rfind(' ', pos + room);
        // A find at or before pos means that this piece has no usable break. The line then runs on
        // to the next space, or to its end, because a word is not split.
        if (brk == std::string::npos || brk <= pos) {
            brk = s.find(' ', pos + room);
            if (brk == std::string::npos) {
                pprintf(prn, "%s%s\n", first ? "" : "  ", s.c_str() + pos);
                return;
            }
        }
        pprintf(prn, "%s%s \\\n", first ? "" : "  ", s.substr(pos, brk - pos).c_str());
        // Steps over the space at the break, which the continuation mark replaces.
        pos = brk + 1;
        first = false;
    }
}

// Leaves the document open after its start, so the caller has to print the closing command.
// Landscape is given both to the document class and to the geometry package.
void sikvo_tex_preamble(PRN *prn, int fmt)
{
    bool landscape = (fmt & FORMAT_LANDSCAPE) != 0;
    pputs(prn, "\\documentclass[11pt");
    if (landscape) pputs(prn, ",landscape");
    pputs(prn, "]{article}\n");
    pputs(prn, "\\usepackage[utf8]{inputenc}\n");
    if (landscape) pputs(prn, "\\usepackage[landscape]{geometry}\n");
    pputs(prn, "\\usepackage{amsmath}\n\\usepackage{dcolumn,longtable}\n");
    pputs(prn, "\\begin{document}\n\n\\thispagestyle{empty}\n\n");
}
