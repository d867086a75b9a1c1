#pragma once
// A multipart/form-data body (RFC 7578): parts in the order they were appended, each with a
// name, optionally a file name and a content type.
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Value.h"

namespace net {

class MultipartForm {
public:
    struct Part {
        std::string name;
        std::string fileName;  // empty: no filename parameter
        std::string mimeType;  // empty: no Content-Type line
        foundation::Bytes data;
    };

    // A random boundary.
    MultipartForm();
    explicit MultipartForm(std::string boundary);

    void appendText(const std::string& name, std::string_view text);
    void appendData(const std::string& name, foundation::Bytes data);
    void appendFile(const std::string& name, const std::string& fileName, const std::string& mimeType,
                    foundation::Bytes data);

    const std::vector<Part>& parts() const { return m_parts; }
    const std::string& boundary() const { return m_boundary; }
    // "multipart/form-data; boundary=..."
    std::string contentType() const;
    foundation::Bytes encode() const;

private:
    std::string m_boundary;
    std::vector<Part> m_parts;
};

}  // namespace net
