// A text or a picture drawn over a picture before it is encoded, in a corner
// or the centre. The Settings preview draws it with the same code.
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <expected>

namespace skiff::shell {

enum class WatermarkPlace { TopLeft, TopRight, BottomLeft, BottomRight, Centre };

struct Watermark {
    QString text;               // drawn when no picture is given
    int fontSize = 32;          // pixels of the picture sent
    QColor colour = Qt::white;
    int opacity = 60;           // percent, for the text and the picture
    QString picture;            // a PNG file, its transparency kept
    int share = 20;             // percent of the picture's width the watermark picture takes
    WatermarkPlace place = WatermarkPlace::BottomRight;
    int margin = 16;            // pixels from the edges
    int minSize = 0;            // pictures narrower or lower than this get none
};

// Whether a picture showing at `size` gets the watermark.
bool watermarkApplies(const Watermark& watermark, QSize size);

// Draws the watermark over `image`, in place.
std::expected<void, QString> drawWatermark(QImage& image, const Watermark& watermark);

}  // namespace skiff::shell
