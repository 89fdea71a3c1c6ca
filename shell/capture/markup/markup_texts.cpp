/*
 * Holds the one set of mark-up texts shared by the whole process and builds new sets from JSON.
 * markupTextsFrom stores nothing: its result takes effect once it is passed to setMarkupTexts, and
 * markupTexts then gives a reference to that shared set.
 */
#include "capture/markup/markup_texts.hpp"

#include <QJsonObject>
#include <QJsonValue>

#include <utility>

namespace skiff::capture {
namespace {

MarkupTexts& current() {
    // Built on first use, so the English defaults stand until something is set.
    static MarkupTexts texts;
    return texts;
}

}  // namespace

MarkupTexts markupTextsFrom(const QJsonObject& texts) {
    // Starts from the English defaults, not from the texts now in use.
    MarkupTexts result;
    const auto take = [&texts](const char* name, QString& into) {
        const QJsonValue value = texts.value(QLatin1String(name));
        // A missing key, a number or an empty string keeps the default, so a button is not left
        // without a label.
        if (value.isString() && !value.toString().isEmpty()) into = value.toString();
    };
    take("title", result.title);
    take("rectangle", result.rectangle);
    take("rectangleTip", result.rectangleTip);
    take("arrow", result.arrow);
    take("arrowTip", result.arrowTip);
    take("text", result.text);
    take("textTip", result.textTip);
    take("pixelate", result.pixelate);
    take("pixelateTip", result.pixelateTip);
    take("crop", result.crop);
    take("cropTip", result.cropTip);
    take("colour", result.colour);
    take("colourTip", result.colourTip);
    take("undo", result.undo);
    take("undoTip", result.undoTip);
    take("send", result.send);
    take("sendTip", result.sendTip);
    take("cancel", result.cancel);
    take("cancelTip", result.cancelTip);
    return result;
}

const MarkupTexts& markupTexts() { return current(); }

// Overwrites the shared set in place; a window already open keeps its own copy and does not
// change.
void setMarkupTexts(MarkupTexts texts) { current() = std::move(texts); }

}  // namespace skiff::capture
