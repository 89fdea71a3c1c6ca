/*
 * Builds the warning shown before quitting in two steps: one function picks the wording for a
 * locale and a number of running uploads, the other turns that wording into a dialog. The dialog
 * is returned before it is shown, together with its quit button, so a caller can tell the answer
 * by comparing the clicked button with that pointer.
 */
#include "window/close_question.hpp"

#include <QMessageBox>
#include <QPushButton>

namespace skiff::shell {

CloseQuestionTexts closeQuestionTexts(const QString& locale, qsizetype running) {
    // The match is exact, so "en-US" also gets the Chinese texts below.
    if (locale == QLatin1String("en")) {
        return {
            QStringLiteral("Quit Skiff?"),
            running == 1 ? QStringLiteral("1 upload is still running. Quit and cancel it? "
                                          "Its unfinished parts are removed from the bucket.")
                         : QStringLiteral("%1 uploads are still running. Quit and cancel them? "
                                          "Their unfinished parts are removed from the bucket.")
                               .arg(running),
            QStringLiteral("&Cancel uploads and quit"),
            QStringLiteral("&Keep uploading"),
        };
    }
    return {
        QStringLiteral("退出 Skiff？"),
        QStringLiteral("还有 %1 个上传正在进行。要退出并取消这些上传吗？未完成的分片会从存储桶中删除。").arg(running),
        QStringLiteral("取消上传并退出(&C)"),
        QStringLiteral("继续上传(&K)"),
    };
}

CloseQuestion makeCloseQuestion(QWidget* parent, const CloseQuestionTexts& texts) {
    auto* box = new QMessageBox(parent);
    // Closing frees the box and its buttons, so a pointer kept past that moment dangles unless it
    // is a QPointer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(texts.title);
    box->setText(texts.text);
    QPushButton* quit = box->addButton(texts.quit, QMessageBox::DestructiveRole);
    QPushButton* keep = box->addButton(texts.keep, QMessageBox::RejectRole);
    box->setDefaultButton(keep);
    // Closing the box from its title bar counts as this button too, so dismissing the question
    // never quits.
    box->setEscapeButton(keep);
    box->setWindowModality(Qt::WindowModal);
    return {box, quit};
}

}  // namespace skiff::shell
