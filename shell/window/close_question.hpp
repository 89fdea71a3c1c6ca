// The question asked when the window is closed while uploads run, in the
// language of the settings record ("en" is English, anything else Chinese,
// as in the pages).
#pragma once

#include <QString>

class QMessageBox;
class QAbstractButton;
class QWidget;

namespace skiff::shell {

struct CloseQuestionTexts {
    QString title;
    QString text;
    QString quit;  // cancels the uploads and quits
    QString keep;  // keeps the window and the uploads
};

CloseQuestionTexts closeQuestionTexts(const QString& locale, qsizetype running);

struct CloseQuestion {
    QMessageBox* box = nullptr;  // deletes itself once closed
    QAbstractButton* quit = nullptr;
};

// A window-modal native dialog: it answers even while the page is busy.
// "Keep uploading" is the default and the Escape answer.
CloseQuestion makeCloseQuestion(QWidget* parent, const CloseQuestionTexts& texts);

}  // namespace skiff::shell
