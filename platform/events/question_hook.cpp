/*
 * Routes each question to the installed hook, else to the default answerer, else to fixed answers
 * that need no screen; one mutex guards both stored functions.
 */
#include "platform/events/question_hook.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex hookMutex;
OZO_QuestionHook installed;
OZO_QuestionHook defaultAnswerer;

}  // namespace

void SetQuestionHook(OZO_QuestionHook hook) {
    std::lock_guard lock(hookMutex);
    installed = std::move(hook);
}

bool QuestionHookInstalled() {
    std::lock_guard lock(hookMutex);
    return bool(installed);
}

void SetDefaultAnswerer(OZO_QuestionHook answerer) {
    std::lock_guard lock(hookMutex);
    defaultAnswerer = std::move(answerer);
}

OZO_Answer AnswerWithoutScreen(const OZO_Question& q) {
    OZO_Answer answer;
    if (q.kind != OZO_Question::MessageBox) return answer;
    // The low four bits hold the buttons, so an icon does not disturb the test: 0x34 still reads
    // as kYesNo.
    const bool yesNo = (q.flags & 0xF) == OZO_Question::kYesNo;
    const bool yesNoCancel = (q.flags & 0xF) == OZO_Question::kYesNoCancel;
    std::fprintf(stderr, "%s: %s\n", q.caption.c_str(), q.text.c_str());
    answer.button = yesNoCancel ? OZO_Answer::kIdCancel : yesNo ? OZO_Answer::kIdNo : OZO_Answer::kIdOk;
    return answer;
}

OZO_Answer Ask(const OZO_Question& question) {
    OZO_QuestionHook hook;
    {
        // The hook is copied under the lock and called after its release, so it may itself call
        // Ask or SetQuestionHook without deadlock.
        std::lock_guard lock(hookMutex);
        hook = installed ? installed : defaultAnswerer;
    }
    if (hook) return hook(question);
    return AnswerWithoutScreen(question);
}
