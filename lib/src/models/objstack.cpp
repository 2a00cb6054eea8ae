// The stack of named objects. Each entry holds one reference to its
// object; the name lives in the object itself.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <glib.h>

#include "sikvo/objstack.h"
#include "sikvo/base.h"
#include "sikvo/print.h"
#include "sikvo/bundle.h"
#include "sikvo/codes.h"
#include "sikvo/model.h"
#include "sikvo/system.h"
#include "sikvo/var.h"

namespace {

// Keeps the saved models, VARs and systems in one process-wide list, in the order they were
// stacked. Stacking takes a reference and removal gives it back, so an object has at most one
// entry and one reference from here. Names are read through name_slot() from the objects
// themselves, which makes a rename visible to lookups at once. Lookups by name or ID hand out
// plain pointers without a new reference. The text commands at the end parse a line such as
// m1.free and act through the same lookup and removal functions.
struct stacked {
    void *obj;
    int type;
};

std::vector<stacked> &objects()
{
    // Built on first use, so the list is ready even for a call made during static initialization.
    static std::vector<stacked> s;
    return s;
}

// Where the object keeps its name, or NULL for a type not built here.
char **name_slot(void *obj, int type)
{
    if (obj == nullptr) return nullptr;
    if (type == OBJ_MODEL) return &static_cast<MODEL *>(obj)->name;
    if (type == OBJ_VAR) return &static_cast<VAR_model *>(obj)->name;
    if (type == OBJ_SYSTEM) return &static_cast<equation_system *>(obj)->name;
    return nullptr;
}

// Sets the message and returns the code in one go, so that callers can use it directly in a return
// expression.
int refuse_type(int type)
{
    sikvo_errmsg_sprintf("Object type %d cannot be saved", type);
    return ERR_INVALID_ARG;
}

// Shortens a name to at most OBJNAME_MAX bytes without splitting a UTF-8 character.
std::string cut_name(const char *name)
{
    std::string s = name;
    if (s.size() > OBJNAME_MAX) {
        // Finds the start of the last character beginning at or before byte OBJNAME_MAX. If a
        // two-byte character starts at OBJNAME_MAX - 1 it would cross the limit, so the cut falls
        // before it.
        const char *end = g_utf8_find_prev_char(s.c_str(), s.c_str() + OBJNAME_MAX + 1);
        s.resize(end != nullptr ? (size_t) (end - s.c_str()) : OBJNAME_MAX);
    }
    return s;
}

// Compares addresses, not names; end() means the object is not stacked.
std::vector<stacked>::iterator find_obj(const void *obj)
{
    auto &s = objects();
    auto it = s.begin();
    while (it != s.end() && it->obj != obj) ++it;
    return it;
}

// Exact, case-sensitive match; an object without a name is passed over.
std::vector<stacked>::iterator find_name(const char *name)
{
    auto &s = objects();
    auto it = s.begin();
    for (; it != s.end(); ++it) {
        // The slot is used unchecked because only types known to name_slot() get onto the stack.
        char **slot = name_slot(it->obj, it->type);
        if (*slot != nullptr && !strcmp(*slot, name)) break;
    }
    return it;
}

// The object's type must have been checked by the caller. The copy is made before the old name is
// freed, so running out of memory leaves the old name in place.
int set_name(void *obj, int type, const std::string &name)
{
    char **slot = name_slot(obj, type);
    char *copy = strdup(name.c_str());
    if (copy == nullptr) return ERR_NO_MEMORY;
    free(*slot);
    *slot = copy;
    return 0;
}

int object_number(void *obj, int type)
{
    if (type == OBJ_SYSTEM) return static_cast<equation_system *>(obj)->ID;
    return type == OBJ_MODEL ? static_cast<MODEL *>(obj)->ID : static_cast<VAR_model *>(obj)->ID;
}

} // namespace

// Saves the object under the given name, replacing another object that holds it. An object already
// stacked is merely renamed.
int sikvo_stack_object_as(void *obj, int type, const char *name)
{
    if (name_slot(obj, type) == nullptr) return obj == nullptr ? ERR_INVALID_ARG : refuse_type(type);
    if (name == nullptr || *name == '\0') {
        sikvo_errmsg_set("A saved object needs a name");
        return ERR_INVALID_ARG;
    }
    std::string nm = cut_name(name);
    auto other = find_name(nm.c_str());
    if (other != objects().end() && other->obj != obj) {
        // The entry is copied and erased before the reference is dropped, so the stack never
        // points to an object that may just have been destroyed.
        stacked old = *other;
        objects().erase(other);
        sikvo_object_unref(old.obj, old.type);
    }
    int err = set_name(obj, type, nm);
    // Taking a reference only with a new entry keeps the count at one per entry, however often the
    // same object is saved.
    if (!err && find_obj(obj) == objects().end()) {
        objects().push_back({obj, type});
        sikvo_object_ref(obj, type);
    }
    return err;
}

// Saves under the object's present name, or under a composed one when it has none.
int sikvo_stack_object(void *obj, int type)
{
    const char *name = sikvo_object_get_name(obj, type);
    if (name == nullptr || *name == '\0') name = sikvo_object_compose_unique_name(obj, type);
    if (name == nullptr) return obj == nullptr ? ERR_INVALID_ARG : refuse_type(type);
    // The name points into the object, whose string is freed on renaming; the copy outlasts that.
    std::string nm = name;
    return sikvo_stack_object_as(obj, type, nm.c_str());
}

// The type is used for the release, so it must be the object's real one. The pointer may be
// dangling afterwards if the stack held the last reference.
int sikvo_object_remove_from_stack(void *obj, int type)
{
    auto it = find_obj(obj);
    if (obj == nullptr || it == objects().end()) return ERR_INVALID_ARG;
    objects().erase(it);
    sikvo_object_unref(obj, type);
    return 0;
}

int object_is_on_stack(const void *obj)
{
    return obj != nullptr && find_obj(obj) != objects().end();
}

const char *sikvo_object_get_name(void *obj, int type)
{
    char **slot = name_slot(obj, type);
    return slot != nullptr ? *slot : nullptr;
}

// Names the object by its kind and number, counting up past names held by others: with ID 3 and
// "Model 3" taken, it becomes "Model 4". The returned string belongs to the object and lasts until
// the next renaming.
const char *sikvo_object_compose_unique_name(void *obj, int type)
{
    char **slot = name_slot(obj, type);
    if (slot == nullptr) return nullptr;
    const char *word = type == OBJ_MODEL ? "Model" : type == OBJ_SYSTEM ? "System" : "VAR";
    int n = object_number(obj, type);
    if (n < 1) n = 1;
    std::string name;
    do {
        name = std::string(word) + " " + std::to_string(n++);
        // The object's own present name counts as free, so that composing again does not raise the
        // number.
        auto it = find_name(name.c_str());
        if (it == objects().end() || it->obj == obj) break;
    } while (true);
    return set_name(obj, type, name) ? nullptr : *slot;
}

// Unlike saving, renaming refuses a name that another stacked object holds instead of replacing
// that object. The object itself need not be on the stack.
int sikvo_object_rename(void *obj, int type, const char *name)
{
    if (name_slot(obj, type) == nullptr) return obj == nullptr ? ERR_INVALID_ARG : refuse_type(type);
    if (name == nullptr || *name == '\0') return ERR_INVALID_ARG;
    std::string nm = cut_name(name);
    auto it = find_name(nm.c_str());
    if (it != objects().end() && it->obj != obj) {
        sikvo_errmsg_sprintf("The name %s is already in use", nm.c_str());
        return ERR_INVALID_ARG;
    }
    return set_name(obj, type, nm);
}

// The type is written only when the name is found, so callers should test the pointer first. The
// stack keeps its reference; the caller gets none.
void *sikvo_get_object_and_type(const char *name, int *type)
{
    auto it = name != nullptr ? find_name(name) : objects().end();
    if (it == objects().end()) return nullptr;
    if (type != nullptr) *type = it->type;
    return it->obj;
}

// VARs and systems have ID numbers of their own, hence the test of the type before the comparison.
void *get_model_by_ID(int ID)
{
    for (const stacked &s : objects()) {
        if (s.type == OBJ_MODEL && static_cast<MODEL *>(s.obj)->ID == ID) return s.obj;
    }
    return nullptr;
}

namespace {

int highest_var_of(void *obj, int type, const dataset_record *dset)
{
    if (obj == nullptr) return 0;
    if (type == OBJ_MODEL) return highest_numbered_var_in_model(static_cast<MODEL *>(obj), dset);
    if (type == OBJ_SYSTEM) return highest_numbered_var_in_system(static_cast<equation_system *>(obj), dset);
    return sikvo_VAR_get_highest_variable(static_cast<VAR_model *>(obj));
}

} // namespace

int highest_numbered_var_in_saved_object(const dataset_record *dset)
{
    int vmax = 0;
    for (const stacked &s : objects()) vmax = std::max(vmax, highest_var_of(s.obj, s.type, dset));
    int type = 0;
    // The last model may not have been saved, yet it refers to series too, so it is counted apart
    // from the stack.
    void *last = get_last_model(&type);
    return std::max(vmax, highest_var_of(last, type, dset));
}

int n_stacked_objects(void)
{
    return (int) objects().size();
}

namespace {

bool is_model_type(int type)
{
    return type == OBJ_MODEL || type == OBJ_VAR || type == OBJ_SYSTEM;
}

} // namespace

int n_saved_models(void)
{
    const auto &s = objects();
    return (int) std::count_if(s.begin(), s.end(), [](const stacked &o) { return is_model_type(o.type); });
}

// The GUI hears of the models first, so that it can let go of them in its
// windows, session and model table before the stack lets go of its own.
void drop_saved_models(void)
{
    MODEL_LIST_FUNC tell_gui = get_gui_model_list_callback();
    GList *list = nullptr;
    for (const stacked &o : objects()) {
        if (is_model_type(o.type)) list = g_list_append(list, o.obj);
    }
    // Once handed over, the list is the callback's to free; here it is freed only when nobody
    // receives it.
    if (list != nullptr && tell_gui != nullptr) {
        tell_gui(list);
    } else {
        g_list_free(list);
    }
    // All entries leave the stack before the first reference is dropped, so code run by a release
    // finds no half-cleared stack and cannot upset the iteration.
    std::vector<stacked> gone;
    auto &s = objects();
    for (auto it = s.begin(); it != s.end();) {
        if (is_model_type(it->type)) {
            gone.push_back(*it);
            it = s.erase(it);
        } else {
            ++it;
        }
    }
    for (const stacked &o : gone) sikvo_object_unref(o.obj, o.type);
}

void sikvo_clear_object_stack(void)
{
    std::vector<stacked> old;
    // Swapping empties the stack first, for the same reason as in drop_saved_models().
    old.swap(objects());
    for (const stacked &s : old) sikvo_object_unref(s.obj, s.type);
}

// Splits a line of the form name.word and returns 1, or 0 with name empty and action NULL. For
// "Model 1".show in the line, name is Model 1 and action is show. The caller frees action; name
// needs room for OBJNAME_MAX bytes and the terminator.
int parse_object_command(const char *line, char *name, char **action)
{
    *action = nullptr;
    name[0] = '\0';
    if (line == nullptr) return 0;
    const char *p = line + strspn(line, " \t");
    std::string nm;
    if (*p == '"') {
        const char *q = strchr(p + 1, '"');
        if (q == nullptr) return 0;
        nm.assign(p + 1, (size_t) (q - p - 1));
        p = q + 1;
    } else {
        // An unquoted name ends at the first dot, blank or quote, so names containing these must
        // be quoted.
        size_t n = strcspn(p, ". \t\"");
        nm.assign(p, n);
        p += n;
    }
    if (nm.empty() || nm.size() > OBJNAME_MAX || *p != '.') return 0;
    const char *w = ++p;
    while (g_ascii_isalpha(*p) || *p == '_') p++;
    // Anything but blanks after the word, as in m1.show = 3, means that the line is not an object
    // command.
    if (p == w || p[strspn(p, " \t\r\n")] != '\0') return 0;
    *action = strndup(w, (size_t) (p - w));
    if (*action == nullptr) return 0;
    strcpy(name, nm.c_str());
    return 1;
}

int match_object_command(const char *action)
{
    if (action == nullptr || *action == '\0') return OBJ_ACTION_NONE;
    if (!strcmp(action, "show")) return OBJ_ACTION_SHOW;
    if (!strcmp(action, "free")) return OBJ_ACTION_FREE;
    return OBJ_ACTION_UNKNOWN;
}

// Returns 1 when the line was dealt with here and 0 when it is left to other handlers; err is set
// only for an unknown word on an existing object.
int sikvo_object_command(const char *line, PRN *prn, int *err)
{
    *err = 0;
    if (line == nullptr) return 0;
    line += strspn(line, " \t");
    char name[VNAMELEN];
    char *word = nullptr;
    if (*line == '!' || *line == '#' || !parse_object_command(line, name, &word)) return 0;
    std::unique_ptr<char, decltype(&free)> action(word, free);
    // A bundle of that name takes precedence, since the same dot syntax can then mean one of its
    // members.
    if (get_bundle_by_name(name) != nullptr) return 0;
    int type = 0;
    void *obj = sikvo_get_object_and_type(name, &type);
    if (obj == nullptr) {
        // For an unknown name only "show" claims the line; with any other word it may be something
        // else entirely.
        if (strcmp(word, "show") != 0) return 0;
        pprintf(prn, "%s: no such object\n", name);
        return 1;
    }
    switch (match_object_command(word)) {
    case OBJ_ACTION_NONE:
        return 0;
    case OBJ_ACTION_UNKNOWN:
        pprintf(prn, "command '%s' not recognized\n", word);
        *err = E_GENERIC;
        break;
    case OBJ_ACTION_FREE:
        // The message below uses the local copy of the name, as the object may be gone by then.
        sikvo_object_remove_from_stack(obj, type);
        pprintf(prn, "Freed %s\n", name);
        break;
    default:
        break;
    }
    return 1;
}
