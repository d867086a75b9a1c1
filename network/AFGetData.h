#pragma once
// The game's only way to the network: GET and multipart POST to the puzzle server, cancelling
// everything outstanding, the reachability state, and pictures loaded into image views.
// Main thread only; every completion runs once, on the main thread.
#include <functional>
#include <memory>
#include <string>

#include "foundation/Value.h"
#include "net/HttpClient.h"
#include "net/MultipartForm.h"
#include "net/Reachability.h"
#include "ui/Image.h"

namespace ui {
class ImageView;
}

// (result, success). A missing result (nil) is a null Value: (decoded JSON, true) for a 2xx
// answer, null when its body is empty or not JSON; (null, false) for a failure or a cancellation.
using RequestCompletionBlock = std::function<void(const foundation::Value& result, bool success)>;
// Adds parts to a POST's form after the fields; called once while the body is built.
using FormBodyBlock = std::function<void(net::MultipartForm& formData)>;
using ImageCompleteBlock = std::function<void(std::shared_ptr<ui::Image> image, bool success)>;

class AFGetData {
public:
    // The one instance, made (and set up) on first use.
    static AFGetData& sharedInstance();

    // Turns the network activity indicator on, starts the reachability monitor and makes the
    // request engine. Run once, by the first sharedInstance().
    void setUp();

    // GET of an absolute URL. With resultIsJSON the body is decoded (null when it does not
    // decode); without, the result holds the body's bytes.
    std::shared_ptr<net::HttpTask> startGet(const std::string& url, bool resultIsJSON,
                                            RequestCompletionBlock requestCompletion);
    // Multipart POST: one text part per field in ascending name order, then what the block adds.
    // The answer is always decoded as JSON.
    std::shared_ptr<net::HttpTask> startPost(const std::string& url, const foundation::Value::Dictionary& info,
                                             FormBodyBlock dataBodyBlock, RequestCompletionBlock requestCompletion);
    // Every outstanding request ends with (null, false).
    void removeAllGetAndPostRequest();
    // JSON with top-level fragments allowed (a bare 5 decodes); null when the bytes do not decode.
    foundation::Value convertDataToJsonFromData(const foundation::Bytes& data) const;

    // True until the monitor has reported a reachable network.
    bool theNetworkTypeIsNone() const;
    bool theNetworkTypeIs3G() const;
    bool theNetworkTypeIsWifi() const;
    // "Wifi", "3G" or "None".
    std::string getNetworkTypeString() const;

    // Loads the picture at the URL into the view. A URL of 9 characters or fewer (UTF-16 units)
    // empties the view and gives (null, false) at once. Otherwise the placeholder shows until
    // the picture arrives; (picture, true) or (null, false) follows, and a picture that came
    // from the network (not a cache) fades in over 0.3 s when there was no placeholder.
    void initSDWebImage(const std::string& url, const std::shared_ptr<ui::ImageView>& trueImageView,
                        std::shared_ptr<ui::Image> placeholderImage, ImageCompleteBlock completeBlock);

    net::ReachabilityMonitor& networkStateManager() const { return *m_networkStateManager; }
    net::HttpClient& sessionHttpManager() const { return *m_sessionHttpManager; }

private:
    AFGetData();
    net::ReachabilityMonitor* m_networkStateManager = nullptr;
    net::HttpClient* m_sessionHttpManager = nullptr;
};
