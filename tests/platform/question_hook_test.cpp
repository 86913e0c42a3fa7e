/*
 * Checks who answers a question put through Ask: the hook if one is set, else the default
 * answerer, else the fixed answer for when there is no screen. Hook and answerer are process-wide,
 * so each test leaves them to the fixture to put back.
 */
#include "platform/events/question_hook.h"

#include <gtest/gtest.h>

#include "platform/qt/question_dialogs.h"
#include "tests/platform/qt_application.h"

namespace {

class QuestionHookTest : public testing::Test {
protected:
    void TearDown() override {
        SetQuestionHook({});
        InstallQuestionDialogs();
    }
};

// A message box question; its kind stays at the default.
OZO_Question Box(int flags) {
    OZO_Question q;
    q.text = "text";
    q.caption = "caption";
    q.flags = flags;
    return q;
}

// The path is filled in so that an empty path in the answer shows that a cancelled dialog does not
// hand it back.
OZO_Question OfKind(OZO_Question::Kind kind) {
    OZO_Question q;
    q.kind = kind;
    q.path = "start.tif";
    return q;
}

// Where nobody can answer: the button a person pressing Escape or Enter would leave, never a Yes.
TEST_F(QuestionHookTest, WithoutScreenMessageBoxesTakeTheSafeButtonAndDialogsCancel) {
    // Qt needs its application object before any widget is made, so this comes before the dialogs
    // are asked.
    TestApplication();
    struct Case {
        OZO_Question question;
        int button;
    };
    const Case cases[] = {
        {Box(OZO_Question::kOk), OZO_Answer::kIdOk},
        {Box(OZO_Question::kOk | OZO_Question::kExclamation), OZO_Answer::kIdOk},
        {Box(OZO_Question::kYesNo), OZO_Answer::kIdNo},
        {Box(OZO_Question::kYesNo | OZO_Question::kExclamation), OZO_Answer::kIdNo},
        {Box(OZO_Question::kYesNoCancel), OZO_Answer::kIdCancel},
        {OfKind(OZO_Question::OpenFile), OZO_Answer::kIdCancel},
        {OfKind(OZO_Question::SaveFile), OZO_Answer::kIdCancel},
        {OfKind(OZO_Question::Value), OZO_Answer::kIdCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.question.kind << " flags " << c.question.flags);
        const OZO_Answer bare = AnswerWithoutScreen(c.question);
        EXPECT_EQ(bare.button, c.button);
        EXPECT_TRUE(bare.path.empty());
        // The offscreen application has no screen: the real dialogs answer the same.
        const OZO_Answer offscreen = AnswerWithDialogs(c.question);
        EXPECT_EQ(offscreen.button, c.button);
        EXPECT_TRUE(offscreen.path.empty());
        EXPECT_EQ(Ask(c.question).button, c.button);
    }
}

TEST_F(QuestionHookTest, HookGoesBeforeTheDefaultAnswererWhichGoesBeforeNoScreen) {
    int byHook = 0;
    int byAnswerer = 0;
    // This lambda and the hook below refer to local counters, so both are cleared before the test
    // returns.
    SetDefaultAnswerer([&](const OZO_Question&) {
        ++byAnswerer;
        OZO_Answer a;
        a.button = OZO_Answer::kIdYes;
        return a;
    });
    const OZO_Question question = Box(OZO_Question::kYesNo);
    EXPECT_EQ(Ask(question).button, OZO_Answer::kIdYes);
    SetQuestionHook([&](const OZO_Question& q) {
        ++byHook;
        OZO_Answer a;
        a.button = OZO_Answer::kIdOk;
        // Copies the question's text, to show that the hook got the question and its whole answer
        // came back.
        a.path = q.text;
        return a;
    });
    const OZO_Answer hooked = Ask(question);
    EXPECT_EQ(hooked.button, OZO_Answer::kIdOk);
    EXPECT_EQ(hooked.path, "text");
    SetQuestionHook({});
    EXPECT_EQ(Ask(question).button, OZO_Answer::kIdYes);
    SetDefaultAnswerer({});
    EXPECT_EQ(Ask(question).button, OZO_Answer::kIdNo);
    // Of the four questions, the answerer took the first and third, the hook the second, and
    // neither the last.
    EXPECT_EQ(byHook, 1);
    EXPECT_EQ(byAnswerer, 2);
}

}  // namespace
