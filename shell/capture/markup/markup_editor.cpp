/*
 * Answers a null picture at once with nothing; any other picture gets a parentless window that
 * deletes itself on close and answers later.
 */
#include "capture/markup/markup_editor.hpp"

#include <utility>

#include "capture/markup/markup_texts.hpp"
#include "capture/markup/markup_window.hpp"

namespace skiff::capture {

void editPicture(const QImage& picture, std::function<void(std::optional<QImage>)> done) {
    // The window's zoom divides by the picture's width and height, so an empty picture must stop
    // here.
    if (picture.isNull()) return done(std::nullopt);
    auto* window = new MarkupWindow(picture, markupTexts(), std::move(done));
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace skiff::capture
