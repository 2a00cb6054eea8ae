// Callbacks that the programs register with the library, the plug-in
// table and the reference counts of shared objects.
#include <cstring>
#include <map>
#include <string>

#include "sikvo/base.h"
#include "base_internal.h"

namespace {

// Holds the hooks and tables through which library code reaches functions that the program
// supplies. Two hooks are called from here, while the others are stored and handed back by getters
// for their users to call. Plug-in lookup goes through the program's table before the built-in
// one, and shared objects are counted by the functions registered for their type number. All of
// this state is shared by the whole process.
WORKDIR_FUNC workdir_fn = nullptr;
SHOW_ACTIVITY_FUNC activity_fn = nullptr;
MODEL_LIST_FUNC model_list_fn = nullptr;
EXEC_CALLBACK exec_fn = nullptr;
USER_VAR_FUNC user_var_fn = nullptr;
SCALAR_EDIT_FUNC scalar_edit_fn = nullptr;

// The map is built on the first call, so a registration made while another file's static objects
// are being set up still finds a working table.
std::map<std::string, void *> &plugins()
{
    static std::map<std::string, void *> table;
    return table;
}

// The library's own implementations, registered at load time; they stay
// across a cleanup, unlike the program's registrations.
std::map<std::string, void *> &builtin_plugins()
{
    static std::map<std::string, void *> table;
    return table;
}

std::map<int, sikvo_object_ops> &object_ops()
{
    static std::map<int, sikvo_object_ops> table;
    return table;
}

} // namespace

// Each setter replaces the earlier hook without chaining to it, and a null pointer switches the
// hook off.
void set_workdir_callback(WORKDIR_FUNC fn) { workdir_fn = fn; }
void set_show_activity_func(SHOW_ACTIVITY_FUNC fn) { activity_fn = fn; }
void set_gui_model_list_callback(MODEL_LIST_FUNC fn) { model_list_fn = fn; }
MODEL_LIST_FUNC get_gui_model_list_callback(void) { return model_list_fn; }
void set_gui_callback(EXEC_CALLBACK fn) { exec_fn = fn; }
EXEC_CALLBACK get_gui_callback(void) { return exec_fn; }
void set_user_var_callback(USER_VAR_FUNC fn) { user_var_fn = fn; }
USER_VAR_FUNC get_user_var_callback(void) { return user_var_fn; }
void set_scalar_edit_callback(SCALAR_EDIT_FUNC fn) { scalar_edit_fn = fn; }
SCALAR_EDIT_FUNC get_scalar_edit_callback(void) { return scalar_edit_fn; }

void show_activity(void)
{
    if (activity_fn != nullptr) {
        activity_fn();
    }
}

void notify_workdir_changed(const char *dir)
{
    if (workdir_fn != nullptr) {
        workdir_fn(dir);
    }
}

// A null name returns null without touching the error text, while an unknown name also sets a
// message. The caller must cast the result back to the function's real type.
void *get_plugin_function(const char *name)
{
    if (name == nullptr) {
        return nullptr;
    }
    auto it = plugins().find(name);
    if (it != plugins().end() && it->second != nullptr) return it->second;
    // The built-in table is a fallback, so a program's entry under the same name hides the
    // library's own function until it is removed.
    if (it == plugins().end()) {
        auto builtin = builtin_plugins().find(name);
        if (builtin != builtin_plugins().end()) return builtin->second;
    }
    sikvo_errmsg_sprintf("%s: not available in this build", name);
    return nullptr;
}

int register_plugin_function(const char *name, void *fn)
{
    if (name == nullptr || *name == '\0') {
        return ERR_INVALID_ARG;
    }
    // Passing null removes the entry instead of storing a null, which lets a built-in of that name
    // be found again.
    if (fn == nullptr) {
        plugins().erase(name);
    } else {
        plugins()[name] = fn;
    }
    return 0;
}

int register_builtin_plugin(const char *name, void *fn)
{
    if (name == nullptr || *name == '\0' || fn == nullptr) {
        return ERR_INVALID_ARG;
    }
    builtin_plugins()[name] = fn;
    return 0;
}

// The struct is copied, so the caller's own may go away afterwards, and null drops the type.
void sikvo_register_object_ops(int type, const sikvo_object_ops *ops)
{
    if (ops == nullptr) {
        object_ops().erase(type);
    } else {
        object_ops()[type] = *ops;
    }
}

// A null object, an unregistered type or a missing ref function makes this a silent no-op.
void sikvo_object_ref(void *obj, int type)
{
    auto it = object_ops().find(type);
    if (obj != nullptr && it != object_ops().end() && it->second.ref) {
        it->second.ref(obj);
    }
}

void sikvo_object_unref(void *obj, int type)
{
    auto it = object_ops().find(type);
    if (obj != nullptr && it != object_ops().end() && it->second.unref) {
        it->second.unref(obj);
    }
}

void plugins_cleanup(void)
{
    plugins().clear();
}
