/*
 * Singleton front over the shared HTTP client and reachability monitor. Its constructor, through
 * setUp, registers the puzzle-server protocol settings, installs device headers and the status-bar
 * activity indicator, and starts watching the puzzle server host. Later requests and network
 * checks therefore rely on the first sharedInstance call. GET and POST completions pass through
 * adapt, which reports a failure as a null value with false. Image loading wraps the shared image
 * loader: it clears the view for near-empty URLs and fades in fresh downloads.
 */
#include "network/AFGetData.h"

#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "net/ImageLoader.h"
#include "network/PuzzleServerProtocol.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Device.h"
#include "ui/ImageView.h"

namespace {

// The default headers describe the device profile the game runs as.
class DeviceClientInfo final : public net::ClientInfoProvider {
public:
    // Starts from the library defaults and overrides the model and system version only when the
    // device reports them, so an empty report keeps the default instead of a blank value; the
    // scale always comes from the main screen.
    net::ClientInfo clientInfo() const override {
        net::ClientInfo info = net::defaultClientInfo();
        const ui::Device& device = ui::Device::current();
        if (!device.model().empty()) info.deviceModel = device.model();
        if (!device.systemVersion().empty()) info.systemVersion = device.systemVersion();
        info.screenScale = ui::Screen::main().scale();
        return info;
    }
};

foundation::Value decodeJson(const foundation::Bytes& data) {
    auto value = foundation::Value::fromJson(data);
    // Bytes that are not valid JSON give a null value rather than an error.
    return value ? std::move(*value) : foundation::Value();
}

// A failed answer's body is never looked at; a successful one is decoded as JSON or handed over
// as bytes.
net::HttpCompletion adapt(RequestCompletionBlock completion, bool resultIsJSON) {
    // If there is no completion, the response is ignored. A successful response whose body is not
    // JSON still reports true, with a null value.
    return [resultIsJSON, completion = std::move(completion)](const net::HttpResponse& response) {
        if (!completion) return;
        if (!response.succeeded()) return completion(foundation::Value(), false);
        if (resultIsJSON) return completion(decodeJson(response.body), true);
        completion(foundation::Value(response.body), true);
    };
}

std::string fieldText(const foundation::Value& value) {
    // Data values are sent as their raw bytes, and every other value as its description text.
    if (value.isData()) return std::string(value.asData().begin(), value.asData().end());
    return value.description();
}

}  // namespace

AFGetData& AFGetData::sharedInstance() {
    static AFGetData instance;
    return instance;
}

AFGetData::AFGetData() { setUp(); }

void AFGetData::setUp() {
    // Runs once, because setUp is called only from the constructor of the singleton.
    PuzzleServerProtocol::registerProtocolSettings();

    m_sessionHttpManager = &net::HttpClient::shared();
    m_sessionHttpManager->setClientInfoProvider(std::make_shared<DeviceClientInfo>());
    // The status bar's activity indicator shows while requests run.
    m_sessionHttpManager->setActivityHandler(
        [](bool busy) { ui::Application::shared().setNetworkActivityIndicatorVisible(busy); });

    m_networkStateManager = &net::ReachabilityMonitor::shared();
    // Reachability is measured against the puzzle server's host.
    m_networkStateManager->setHost(PuzzleServerProtocol::puzzleServerHost());
    m_networkStateManager->startMonitoring();
}

std::shared_ptr<net::HttpTask> AFGetData::startGet(const std::string& url, bool resultIsJSON,
                                                   RequestCompletionBlock requestCompletion) {
    return m_sessionHttpManager->get(url, adapt(std::move(requestCompletion), resultIsJSON));
}

std::shared_ptr<net::HttpTask> AFGetData::startPost(const std::string& url, const foundation::Value::Dictionary& info,
                                                    FormBodyBlock dataBodyBlock,
                                                    RequestCompletionBlock requestCompletion) {
    std::map<std::string, std::string> fields;
    for (const auto& [name, value] : info) fields[name] = fieldText(value);
    // The POST result is always decoded as JSON; dataBodyBlock is passed on to the client
    // unchanged.
    return m_sessionHttpManager->postMultipart(url, fields, dataBodyBlock, adapt(std::move(requestCompletion), true));
}

void AFGetData::removeAllGetAndPostRequest() { m_sessionHttpManager->cancelAll(); }

foundation::Value AFGetData::convertDataToJsonFromData(const foundation::Bytes& data) const { return decodeJson(data); }

bool AFGetData::theNetworkTypeIsNone() const { return !m_networkStateManager->isReachable(); }

bool AFGetData::theNetworkTypeIs3G() const { return m_networkStateManager->isReachableViaWWAN(); }

bool AFGetData::theNetworkTypeIsWifi() const { return m_networkStateManager->isReachableViaWiFi(); }

std::string AFGetData::getNetworkTypeString() const {
    // Wi-Fi is checked first, so a device reachable both ways reports "Wifi"; when neither check
    // holds, the text is "None".
    if (theNetworkTypeIsWifi()) return "Wifi";
    if (theNetworkTypeIs3G()) return "3G";
    return "None";
}

void AFGetData::initSDWebImage(const std::string& url, const std::shared_ptr<ui::ImageView>& trueImageView,
                               std::shared_ptr<ui::Image> placeholderImage, ImageCompleteBlock completeBlock) {
    if (foundation::utf16Length(url) <= 9) {
        if (trueImageView) {
            net::ImageLoader::shared().cancelLoad(trueImageView.get());
            trueImageView->setImage(nullptr);
        }
        if (completeBlock) completeBlock(nullptr, false);
        return;
    }
    // A longer URL with no view returns without calling completeBlock.
    if (!trueImageView) return;
    // Fading is used only when there is no placeholder to fade from.
    const bool fadeIn = !placeholderImage;
    // The closure holds the view weakly, so a pending download does not keep the view alive.
    std::weak_ptr<ui::ImageView> weakView = trueImageView;
    net::ImageLoader::shared().loadInto(
        trueImageView, url, std::move(placeholderImage),
        [weakView, fadeIn, completeBlock = std::move(completeBlock)](std::shared_ptr<ui::Image> image,
                                                                     net::ImageCacheType cacheType, const std::string&) {
            if (!image) {
                if (completeBlock) completeBlock(nullptr, false);
                return;
            }
            if (completeBlock) completeBlock(image, true);
            // Only images that came from the network, not from a cache, fade in; completeBlock has
            // already run before the fade starts.
            if (cacheType != net::ImageCacheType::None || !fadeIn) return;
            auto view = weakView.lock();
            if (!view) return;
            view->setAlpha(0);
            // Sets alpha to 0, then animates it back to 1 over 0.3 seconds.
            ui::animate(0.3, [&view] { view->setAlpha(1); });
        });
}
