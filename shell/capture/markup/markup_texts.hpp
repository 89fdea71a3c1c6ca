// The mark-up window's texts. The pages send them in their language with the
// desktop's other texts; until they do, the English ones below stand.
#pragma once

#include <QString>

class QJsonObject;

namespace skiff::capture {

struct MarkupTexts {
    QString title = QStringLiteral("Mark up the picture");
    QString rectangle = QStringLiteral("Rectangle");
    QString rectangleTip = QStringLiteral("Drag to frame a part (R)");
    QString arrow = QStringLiteral("Arrow");
    QString arrowTip = QStringLiteral("Drag from the tail to the point (A)");
    QString text = QStringLiteral("Text");
    QString textTip = QStringLiteral("Click where the text goes, type it, then press Enter (T)");
    QString pixelate = QStringLiteral("Pixelate");
    QString pixelateTip = QStringLiteral("Drag over what must not be seen: those pixels are destroyed (P)");
    QString crop = QStringLiteral("Crop");
    QString cropTip = QStringLiteral("Drag over the part to keep (C)");
    QString colour = QStringLiteral("Colour");
    QString colourTip = QStringLiteral("The colour of rectangles, arrows and text");
    QString undo = QStringLiteral("Undo");
    QString undoTip = QStringLiteral("Take back the last change (Ctrl+Z)");
    QString send = QStringLiteral("Upload");
    QString sendTip = QStringLiteral("Upload the picture as it is now (Enter)");
    QString cancel = QStringLiteral("Cancel");
    QString cancelTip = QStringLiteral("Drop the picture, upload nothing (Esc)");
};

// The texts the pages sent, each missing one left as it was.
MarkupTexts markupTextsFrom(const QJsonObject& texts);

// The texts the next window opens with.
const MarkupTexts& markupTexts();
void setMarkupTexts(MarkupTexts texts);

}  // namespace skiff::capture
