#pragma once
// A decoded picture: 32-bit premultiplied ARGB pixels in native byte order (cairo's ARGB32
// layout), with the stride cairo expects, and the scale it was made for (points = pixels/scale).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Image {
public:
    Image(int pixelWidth, int pixelHeight, double scale = 1.0);

    int pixelWidth() const { return m_width; }
    int pixelHeight() const { return m_height; }
    double scale() const { return m_scale; }
    double width() const { return m_width / m_scale; }    // points
    double height() const { return m_height / m_scale; }  // points
    int stride() const { return m_stride; }
    std::uint8_t* data() { return m_pixels.data(); }
    const std::uint8_t* data() const { return m_pixels.data(); }
    std::size_t byteSize() const { return m_pixels.size(); }

    // A picture of the bundle (PNG or JPEG) by file name, e.g. "checkmark.png"; nothing when
    // it is missing or does not decode. "@2x"/"@3x" in the file name sets the scale.
    static std::shared_ptr<Image> named(const std::string& name);

private:
    int m_width;
    int m_height;
    double m_scale;
    int m_stride;
    std::vector<std::uint8_t> m_pixels;
};

}  // namespace ui
