// Until the mark-up editor is built in: the picture goes on as it was taken.
#include "capture/markup/markup_editor.hpp"

namespace skiff::capture {

void editPicture(const QImage& picture, std::function<void(std::optional<QImage>)> done) { done(picture); }

}  // namespace skiff::capture
