// The stack of named objects: names, the one reference it holds, objects
// replaced by name, and models and VARs saved by "name <- ..." lines.
#include <vector>

#include "model_test_util.h"
#include "script_fixture.h"

namespace {

// Checks the stack of named objects at three levels: direct calls on models made by the tests,
// scripts that save models and VARs under names, and the parser for lines such as "m1.show".
// Reference counts show who holds an object: the tests keep a reference of their own, so a model
// can still be inspected after the stack has let it go. The stack is shared by the whole process,
// so the fixtures that fill it also empty it when a test ends.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

MODEL *new_model(int id)
{
    MODEL *m = sikvo_model_new();
    m->ID = id;
    sikvo_model_ref(m);   // the test's own reference
    return m;
}

// Keeps every model it hands out in a list, so that each is released once at the end, whether or
// not it was ever stacked.
struct ObjectStack : ::testing::Test {
    std::vector<MODEL *> held;
    MODEL *model(int id)
    {
        held.push_back(new_model(id));
        return held.back();
    }
    void TearDown() override
    {
        // The stack gives up its references first; the loop then drops the tests' own.
        sikvo_clear_object_stack();
        for (MODEL *m : held) sikvo_model_unref(m);
    }
};

TEST_F(ObjectStack, StackHoldsOneReferenceAndReplacesByName)
{
    MODEL *a = model(1), *b = model(2), *c = model(3);
    ASSERT_EQ(sikvo_stack_object_as(a, OBJ_MODEL, "first"), 0);
    // One reference is the test's and one the stack's.
    EXPECT_EQ(a->refcount, 2);
    EXPECT_STREQ(sikvo_object_get_name(a, OBJ_MODEL), "first");
    // stacking again under a new name renames, with no second reference
    ASSERT_EQ(sikvo_stack_object_as(a, OBJ_MODEL, "again"), 0);
    EXPECT_EQ(a->refcount, 2);
    EXPECT_EQ(n_stacked_objects(), 1);
    // another object under that name takes its place
    ASSERT_EQ(sikvo_stack_object_as(b, OBJ_MODEL, "again"), 0);
    // Only the test's reference is left, which is what makes reading the count possible here.
    EXPECT_EQ(a->refcount, 1);
    EXPECT_FALSE(object_is_on_stack(a));
    int type = 0;
    EXPECT_EQ(sikvo_get_object_and_type("again", &type), b);
    EXPECT_EQ(type, OBJ_MODEL);
    EXPECT_EQ(get_model_by_ID(2), b);
    // Lookup by ID covers stacked models only, and model 1 has just been replaced.
    EXPECT_EQ(get_model_by_ID(1), nullptr);
    // renaming onto a name in use is refused
    ASSERT_EQ(sikvo_stack_object_as(c, OBJ_MODEL, "third"), 0);
    // Unlike stacking under a used name, which replaces the holder, a rename fails and both
    // objects keep their names.
    EXPECT_NE(sikvo_object_rename(c, OBJ_MODEL, "again"), 0);
    EXPECT_STREQ(c->name, "third");
    EXPECT_EQ(sikvo_object_remove_from_stack(c, OBJ_MODEL), 0);
    EXPECT_EQ(c->refcount, 1);
    // A second removal must fail without lowering the count again, or the test's own reference
    // would be lost.
    EXPECT_NE(sikvo_object_remove_from_stack(c, OBJ_MODEL), 0);
    EXPECT_EQ(c->refcount, 1);
    // a session that ends keeps the objects only when asked to
    libsikvo_session_cleanup(1);
    EXPECT_TRUE(object_is_on_stack(b));
    libsikvo_session_cleanup(0);
    // Only b was still stacked, as a had been replaced and c removed.
    EXPECT_EQ(n_stacked_objects(), 0);
    EXPECT_EQ(b->refcount, 1);
}

TEST_F(ObjectStack, NamesAreCutAndComposed)
{
    std::string u;
    for (int i = 0; i < 20; i++) u += "\xc3\xa4";   // 40 bytes of two-byte characters
    const struct {
        // A name keeps at most 31 bytes and is cut between characters. Twenty two-byte letters
        // take 40 bytes; byte 31 would split the sixteenth letter, so 15 letters, or 30 bytes,
        // remain.
        std::string name, want;
    } cases[] = {
        {"short", "short"},
        {std::string(40, 'a'), std::string(31, 'a')},
        {u, u.substr(0, 30)},
    };
    for (const auto &c : cases) {
        MODEL *m = model(1);
        ASSERT_EQ(sikvo_stack_object_as(m, OBJ_MODEL, c.name.c_str()), 0);
        EXPECT_EQ(std::string(m->name), c.want);
    }
    EXPECT_NE(sikvo_stack_object_as(model(1), OBJ_MODEL, ""), 0);
    EXPECT_NE(sikvo_stack_object_as(model(1), 9, "sys"), 0);  // no such object type

    // unnamed objects are named after their numbers, unique on the stack
    MODEL *m7 = model(7), *other7 = model(7);
    ASSERT_EQ(sikvo_stack_object(m7, OBJ_MODEL), 0);
    EXPECT_STREQ(m7->name, "Model 7");
    ASSERT_EQ(sikvo_stack_object(other7, OBJ_MODEL), 0);
    // Both models have ID 7, and since "Model 7" is taken the second gets the next number instead
    // of replacing the first.
    EXPECT_STREQ(other7->name, "Model 8");
    EXPECT_TRUE(object_is_on_stack(m7));
}

// Global because the callback is a plain function; cleared before each test that uses it.
std::vector<int> callback_types;

int count_objects(exec_state *, void *ptr, int type)
{
    // Calls without an object are not recorded.
    if (ptr != nullptr) callback_types.push_back(type);
    return 0;
}

struct SavedByName : script_fixture {
    mt::Dset d = mt::load_table("models/small.txt");
    void SetUp() override
    {
        script_fixture::SetUp();
        callback_types.clear();
        // Set after the base fixture's own set-up, on the state that the scripts run with.
        sikvo_exec_state_set_callback(&state, count_objects, OPT_NONE);
    }
    void TearDown() override
    {
        libsikvo_session_cleanup(0);
        script_fixture::TearDown();
    }
    // Every call writes the same script file and runs it on the fixture's dataset, so objects
    // saved by an earlier call are still on the stack in the next.
    int run_on_data(const std::string &text)
    {
        std::string path = write_script("named.inp", text);
        int err = sikvo_run_script_file(&state, d.get(), path.c_str());
        EXPECT_EQ(err, 0) << sikvo_errmsg_get();
        return err;
    }
};

TEST_F(SavedByName, ModelsAndVarsAreKeptUnderTheirNames)
{
    run_on_data("m1 <- ols y const x1 --quiet\n"
                "\"the VAR\" <- var 1 y x1 --quiet\n"
                "ols y const x2 --quiet\n");
    int type = 0;
    MODEL *m1 = static_cast<MODEL *>(sikvo_get_object_and_type("m1", &type));
    ASSERT_NE(m1, nullptr);
    EXPECT_EQ(type, OBJ_MODEL);
    EXPECT_EQ(m1->ncoeff, 2);
    VAR_model *v = static_cast<VAR_model *>(sikvo_get_object_and_type("the VAR", &type));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(type, OBJ_VAR);
    EXPECT_EQ(v->neqns, 2);
    // the unnamed model is only the last model
    EXPECT_EQ(n_stacked_objects(), 2);
    // In script order, with no entry for the third, unnamed model.
    EXPECT_EQ(callback_types, (std::vector<int>{OBJ_MODEL, OBJ_VAR}));

    // the same name again: the new model replaces the old one
    sikvo_model_ref(m1);
    run_on_data("m1 <- ols y const x3 --quiet\n");
    MODEL *again = static_cast<MODEL *>(sikvo_get_object_and_type("m1", &type));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, m1);
    // The list has y and const in places 1 and 2, so place 3 tells the new model from the old one,
    // which had x1.
    EXPECT_EQ(again->list[3], series_index(d.get(), "x3"));
    // Down to the reference taken above, so the stack has released the old model.
    EXPECT_EQ(m1->refcount, 1);
    EXPECT_EQ(get_model_by_ID(again->ID), again);
    sikvo_model_unref(m1);
}

TEST(ObjectCommands, LinesAreSplitIntoNameAndAction)
{
    // An unknown word after the dot still counts as an object command, but trailing text, an
    // assignment, parentheses, an empty action, a number or an unclosed quote do not. The last
    // name has 32 characters, one more than a stacked name can keep, and is refused, not cut.
    const struct {
        const char *line;
        const char *name;   // NULL: no object command
        const char *action;
        int code;
    } cases[] = {
        {"m1.show", "m1", "show", OBJ_ACTION_SHOW},
        {"  \"Model 1\".free  ", "Model 1", "free", OBJ_ACTION_FREE},
        {"v.frobnicate", "v", "frobnicate", OBJ_ACTION_UNKNOWN},
        {"m1.show extra", nullptr, nullptr, 0},
        {"x = m1.show", nullptr, nullptr, 0},
        {"b.x = 3", nullptr, nullptr, 0},
        {"m1.show()", nullptr, nullptr, 0},
        {"m1.", nullptr, nullptr, 0},
        {"3.5", nullptr, nullptr, 0},
        {"\"open.show", nullptr, nullptr, 0},
        {"abcdefghijabcdefghijabcdefghijXY.show", nullptr, nullptr, 0},
    };
    for (const auto &c : cases) {
        char name[VNAMELEN];
        // Starts null, so that a refused line can be checked to have left it alone.
        char *action = nullptr;
        int is = parse_object_command(c.line, name, &action);
        EXPECT_EQ(is != 0, c.name != nullptr) << c.line;
        // If the parser wrongly refuses a line, name was perhaps never filled, so it is not
        // compared.
        if (c.name != nullptr && is) {
            EXPECT_STREQ(name, c.name) << c.line;
            EXPECT_STREQ(action, c.action) << c.line;
            EXPECT_EQ(match_object_command(action), c.code) << c.line;
        } else {
            EXPECT_EQ(action, nullptr) << c.line;
        }
        // The action string belongs to the caller; freeing null does nothing.
        free(action);
    }
    EXPECT_EQ(match_object_command(""), OBJ_ACTION_NONE);
}

} // namespace
