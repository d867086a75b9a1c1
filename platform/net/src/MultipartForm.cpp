/*
 * Builds a multipart/form-data request body. The append methods queue parts in order in m_parts,
 * and encode() writes each part as a boundary line, a Content-Disposition header (with a filename
 * for file parts), an optional Content-Type line and the raw bytes, then a closing boundary.
 * contentType() returns the matching header value, so both must come from the same object for the
 * boundaries to agree.
 */
#include "net/MultipartForm.h"

#include <random>

namespace net {

namespace {

// Appends 24 hex digits to a fixed prefix, each digit taken from the low four bits of one
// random_device value, so every boundary is the prefix plus 24 characters.
std::string randomBoundary() {
    static constexpr char hex[] = "0123456789abcdef";
    std::random_device rd;
    std::string out = "mazzolin-form-";
    for (int i = 0; i < 24; ++i) out += hex[rd() & 0x0F];
    return out;
}

// Names and file names go inside a quoted header parameter: quotes and line breaks must not
// end it early (the encoding browsers use).
std::string quoted(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

// Drops CR and LF so a MIME type cannot start a new header line; every other character passes
// through unchanged.
std::string headerValue(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

void append(foundation::Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

MultipartForm::MultipartForm() : m_boundary(randomBoundary()) {}

MultipartForm::MultipartForm(std::string boundary) : m_boundary(std::move(boundary)) {}

// Text and data parts leave the file name and MIME type empty, so encode() writes neither a
// filename parameter nor a Content-Type line for them.
void MultipartForm::appendText(const std::string& name, std::string_view text) {
    m_parts.push_back({name, {}, {}, foundation::Bytes(text.begin(), text.end())});
}

void MultipartForm::appendData(const std::string& name, foundation::Bytes data) {
    m_parts.push_back({name, {}, {}, std::move(data)});
}

void MultipartForm::appendFile(const std::string& name, const std::string& fileName, const std::string& mimeType,
                               foundation::Bytes data) {
    m_parts.push_back({name, fileName, mimeType, std::move(data)});
}

std::string MultipartForm::contentType() const { return "multipart/form-data; boundary=" + m_boundary; }

foundation::Bytes MultipartForm::encode() const {
    foundation::Bytes out;
    std::size_t size = 0;
    // The reservation is only an estimate: part bytes, name, boundary and 128 bytes per part for
    // the fixed header text. Longer headers just cause a reallocation.
    for (const auto& p : m_parts) size += p.data.size() + p.name.size() + m_boundary.size() + 128;
    out.reserve(size);
    for (const auto& p : m_parts) {
        append(out, "--" + m_boundary + "\r\n");
        append(out, "Content-Disposition: form-data; name=\"" + quoted(p.name) + "\"");
        if (!p.fileName.empty()) append(out, "; filename=\"" + quoted(p.fileName) + "\"");
        append(out, "\r\n");
        if (!p.mimeType.empty()) append(out, "Content-Type: " + headerValue(p.mimeType) + "\r\n");
        append(out, "\r\n");
        out.insert(out.end(), p.data.begin(), p.data.end());
        append(out, "\r\n");
    }
    append(out, "--" + m_boundary + "--\r\n");
    return out;
}

}  // namespace net
