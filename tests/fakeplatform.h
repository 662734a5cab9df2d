#pragma once

#include "platform/platform.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>

// A scripted user: answers are queued per kind of call, everything shown is recorded, and
// hooks let a test act at the moment a box is open or events run.
class FakePlatform final : public Platform
{
public:
    struct Message
    {
        QString text;
        QString title;
    };
    struct Question
    {
        QString prompt;
        QString title;
        QString defaultAnswer;
    };

    QList<Message> messages;
    QList<Question> questions;
    QList<QUrl> openedUrls;
    int processEventsCalls = 0;
    int chooseFilesCalls = 0;

    // Queued answers; an empty queue answers "" (Cancel).
    QStringList fileAnswers;
    QStringList textAnswers;

    // Optional hooks, run when the call happens (after it was recorded).
    std::function<void(const Message &)> onShowError;
    std::function<QString(const Question &)> onAskText;
    std::function<void()> onProcessEvents;

    void showError(const QString &text, const QString &title) override
    {
        messages.append({text, title});
        if (onShowError)
            onShowError(messages.last());
    }

    QString askText(const QString &prompt, const QString &title, const QString &defaultAnswer) override
    {
        questions.append({prompt, title, defaultAnswer});
        if (onAskText)
            return onAskText(questions.last());
        return textAnswers.isEmpty() ? QString() : textAnswers.takeFirst();
    }

    QString chooseFiles() override
    {
        ++chooseFilesCalls;
        return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
    }

    void processEvents() override
    {
        ++processEventsCalls;
        if (onProcessEvents)
            onProcessEvents();
    }

    void openUrl(const QUrl &url) override { openedUrls.append(url); }
};
