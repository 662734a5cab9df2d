#pragma once

#include "platform/platform.h"

#include <QStringList>

class QtPlatform final : public Platform
{
public:
    QtPlatform() = default;

    void showError(const QString &text, const QString &title) override;
    QString askText(const QString &prompt, const QString &title, const QString &defaultAnswer) override;
    QString chooseFiles() override;
    void processEvents() override;
    void openUrl(const QUrl &url) override;

    // Builds the dialog's answer from the chosen files: one path as it is, several as their
    // common folder followed by each name, all NUL-separated.
    static QString joinChosenFiles(const QStringList &files);
};
