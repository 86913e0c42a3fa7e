/*
 * Gives workbench tests a scripted world by swapping two pieces of process-wide state, the current
 * folder and the question hook, in SetUp and putting the folder back and clearing the hook in
 * TearDown. A test queues replies with Answer before it runs the code that asks, then checks what
 * was asked and the bytes left in the folder. The hand-written blocks give expected project text
 * that doesn't come from the code under test.
 */
#pragma once
// A project document in a temporary current folder, with every question recorded and answered by
// the test's script.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <deque>
#include <string>
#include <vector>

#include "operands/operand.h"
#include "tests/platform/qt_application.h"
#include "workbench/ozo_doc.h"
#include "project/project_file.h"
#include "platform/events/question_hook.h"

namespace ozotest {

// A value operand that counts the closing of its viewer.
class CountingOperand : public OZO_ValDoc {
public:
    // The id doubles as the value: id 3 makes an operand holding the real value 3.
    CountingOperand(int id, const OZO_Rect& frame) : OZO_ValDoc(id, OZOengine::PixelValue::Real(id), frame) {}
    void CloseViewer() override { ++viewerClosed; }
    int viewerClosed = 0;
};

// The set-value blocks of operand 1 (value 7, grid cell 0,0) and operand 2 (value 9, cell 0,1), as
// written by hand from the record format.
inline TextLines HandBlock1() {
    return {"<Op>", "<OpCode>21</OpCode>", "<OpdIdDest1>1</OpdIdDest1>", "<OpdVal>7</OpdVal>",
            "<OpdTopDest1>45</OpdTopDest1>", "<OpdLeftDest1>60</OpdLeftDest1>", "<OpdBotDest1>135</OpdBotDest1>",
            "<OpdRghtDest1>180</OpdRghtDest1>", "</Op>"};
}
inline TextLines HandBlock2() {
    // Cell 0,1 lies 135 below cell 0,0: top 45 becomes 180 and bottom 135 becomes 270, while left
    // and right stay.
    return {"<Op>", "<OpCode>21</OpCode>", "<OpdIdDest1>2</OpdIdDest1>", "<OpdVal>9</OpdVal>",
            "<OpdTopDest1>180</OpdTopDest1>", "<OpdLeftDest1>60</OpdLeftDest1>", "<OpdBotDest1>270</OpdBotDest1>",
            "<OpdRghtDest1>180</OpdRghtDest1>", "</Op>"};
}
inline TextLines Joined(std::initializer_list<TextLines> parts) {
    TextLines out;
    for (const TextLines& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class DocTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        ASSERT_TRUE(folder.isValid());
        previousFolder = QDir::currentPath();
        QDir::setCurrent(folder.path());
        SetQuestionHook([this](const OZO_Question& q) {
            asked.push_back(q);
            OZO_Answer a;
            // Replies go out first in, first out, whatever the kind of question, so one left over
            // answers the next question.
            if (!answers.empty()) {
                a = answers.front();
                answers.pop_front();
            } else {
                // An unscripted message box gets OK even if it offers Yes and No.
                a.button = q.kind == OZO_Question::MessageBox ? OZO_Answer::kIdOk : OZO_Answer::kIdCancel;
            }
            return a;
        });
    }
    void TearDown() override {
        // The hook captures this fixture, so it must not outlive it.
        SetQuestionHook(nullptr);
        QDir::setCurrent(previousFolder);
    }

    void Answer(int button, const std::string& path = {}) {
        OZO_Answer a;
        a.button = button;
        a.path = path;
        answers.push_back(a);
    }
    QString Path(const QString& name) const { return QDir(folder.path()).absoluteFilePath(name); }
    std::string PathUtf8(const QString& name) const { return Path(name).toStdString(); }
    static std::string ReadBytes(const QString& path) {
        QFile file(path);
        // The marker tells a file that can't be opened from an empty one, which gives an empty
        // string.
        if (!file.open(QIODevice::ReadOnly)) return "<missing>";
        return file.readAll().toStdString();
    }
    static void WriteBytes(const QString& path, const std::string& bytes) {
        QFile file(path);
        // A failure here leaves only this helper; the calling test runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.data(), qint64(bytes.size()));
    }
    // The texts of the message boxes asked, in order.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const OZO_Question& q : asked)
            if (q.kind == OZO_Question::MessageBox) out.push_back(q.text);
        return out;
    }

    QTemporaryDir folder;
    QString previousFolder;
    std::vector<OZO_Question> asked;
    std::deque<OZO_Answer> answers;
};

}  // namespace ozotest
