/*
 * Answers user prompts without opening a dialog. A test fills the answer queues, then runs the
 * code that asks; each prompt call appends its arguments to a log and returns at once with the
 * front of its queue, or with a fallback once that queue is empty. Afterwards the test reads the
 * logs, which keep the calls of each kind in order but not the order between kinds.
 */
#pragma once

#include <QString>
#include <QUrl>
#include <deque>
#include <vector>

#include "ui/platform/user_prompts.h"

namespace tavrin::test {

// Answers the station's prompts from queues and records what was asked.
class RecordingPrompts final : public IUserPrompts {
public:
    struct Message {
        // Kept as a bare pointer and not owned, so it is fit for comparing, not for use once the
        // window may be gone.
        QWidget* parent;
        QString caption;
        QString text;
        MessageIcon icon;
        MessageButtons buttons;
    };
    struct Question {
        QWidget* parent;
        QString title;
        QString start;  // suggested name or start directory
        QString filter;
        // Filled by save questions alone; open questions leave it empty, and folder questions
        // leave the filter empty too.
        QString defaultSuffix;
    };

    // Answers in order; when the queue is empty, OK.
    std::deque<MessageResult> messageAnswers;
    // Empty answer: cancelled.
    std::deque<QString> folderAnswers;
    std::deque<QString> saveFileAnswers;
    std::deque<QString> openFileAnswers;
    // One result for each link opened, with no queue behind it.
    bool openLinkResult = true;

    std::vector<Message> messages;
    std::vector<Question> folderQuestions;
    std::vector<Question> saveFileQuestions;
    std::vector<Question> openFileQuestions;
    std::vector<QUrl> openedLinks;

    MessageResult MessageBox(QWidget* parent, const QString& caption, const QString& text,
                             MessageIcon icon, MessageButtons buttons) override {
        messages.push_back({parent, caption, text, icon, buttons});
        return Next(messageAnswers, MessageResult::Ok);
    }
    QString SaveFileName(QWidget* parent, const QString& title, const QString& suggestedName,
                         const QString& filter, const QString& defaultSuffix) override {
        saveFileQuestions.push_back({parent, title, suggestedName, filter, defaultSuffix});
        return Next(saveFileAnswers, QString());
    }
    QString OpenFileName(QWidget* parent, const QString& title, const QString& startPath,
                         const QString& filter) override {
        openFileQuestions.push_back({parent, title, startPath, filter, QString()});
        return Next(openFileAnswers, QString());
    }
    QString ChooseFolder(QWidget* parent, const QString& title,
                         const QString& startDirectory) override {
        folderQuestions.push_back({parent, title, startDirectory, QString(), QString()});
        return Next(folderAnswers, QString());
    }
    bool OpenLink(const QUrl& url) override {
        openedLinks.push_back(url);
        return openLinkResult;
    }

private:
    // T is deduced from both arguments, so the fallback must have exactly the queue's element
    // type: QString() and not a literal.
    template <class T>
    static T Next(std::deque<T>& queue, T fallback) {
        if (queue.empty()) {
            return fallback;
        }
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

// Installs a RecordingPrompts for the life of a test.
class ScopedRecordingPrompts {
public:
    ScopedRecordingPrompts() : scope_(prompts) {}
    RecordingPrompts prompts;

private:
    // Declared after `prompts`, so it is built once they exist and destroyed before them.
    ScopedUserPrompts scope_;
};

}  // namespace tavrin::test
