/*
 * Loads a service description and answers what a call needs from it. loadWsdlText fetches the text
 * over HTTP or from a file and gives failures a common wording; the WsdlDocument constructor
 * parses such a text. bindingFor then goes from service to port, from the port to its binding, and
 * from there to the operation. Lookups that find nothing give null nodes, which pugixml lets the
 * next step query harmlessly, so gaps in a description show up as empty result fields and not as
 * errors.
 */
#include "soap/wsdl_document.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "soap/errors.h"
#include "soap/http_transport.h"
#include "soap/scalar_text.h"
#include "soap/url_password.h"
#include "soap/xml_names.h"

namespace soap {

namespace {
constexpr std::string_view wsdlNamespace = "http://schemas.xmlsoap.org/wsdl/";
constexpr std::string_view wsdlSoapNamespace = "http://schemas.xmlsoap.org/wsdl/soap/";

// Compares the resolved namespace, not the prefix, so a description may use whatever prefixes it
// likes.
bool isElement(pugi::xml_node node, std::string_view ns, std::string_view local) {
    return node.type() == pugi::node_element && xml::localName(node.name()) == local &&
           xml::namespaceOf(node) == ns;
}

// The first child of that name, or the only one when `name` is empty; null when
// there is none, or several and no name to choose by.
pugi::xml_node namedChild(pugi::xml_node parent, std::string_view local, std::string_view name) {
    pugi::xml_node found;
    int count = 0;
    for (pugi::xml_node child : parent.children()) {
        if (!isElement(child, wsdlNamespace, local)) continue;
        if (name.empty()) {
            found = child;
            ++count;
        } else if (name == child.attribute("name").value()) {
            return child;
        }
    }
    // Reached with a name only when nothing matched, and count is then still 0. Without a name,
    // two candidates give count 2 and so null: an ambiguous choice is not guessed.
    return count == 1 ? found : pugi::xml_node();
}

pugi::xml_node soapChild(pugi::xml_node parent, std::string_view local) {
    for (pugi::xml_node child : parent.children()) {
        if (isElement(child, wsdlSoapNamespace, local)) return child;
    }
    return {};
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           xml::equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Read a piece at a time up to the limit: a path may name something without end.
std::string readLocalFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SoapError(std::strerror(errno));
    std::string text;
    char piece[65536];
    // The last piece is usually short, which makes read() fail although bytes arrived, hence the
    // gcount() test. A file of 70000 bytes comes as 65536 and then 4464, and the next read ends
    // the loop.
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        text.append(piece, static_cast<std::size_t>(in.gcount()));
        // Checked after every piece, so memory stays within one piece of the limit even for an
        // endless source. A file of exactly maxWsdlSize bytes is accepted.
        if (text.size() > maxWsdlSize) {
            throw SoapError("The description is larger than " + std::to_string(maxWsdlSize) +
                            " bytes");
        }
    }
    if (in.bad()) throw SoapError(std::strerror(errno));
    return text;
}
}  // namespace

std::string loadWsdlText(
    const std::string& location, const TransportOptions& options,
    const std::function<SendResolution(const SendFailure&, TransportOptions&)>& resolve,
    const std::function<bool(std::int64_t, std::int64_t)>& progress) {
    // Trimmed before the scheme test; otherwise a leading space would send a URL to the file
    // branch.
    const std::string where(trimXmlSpace(location));
    std::string text;
    try {
        if (startsWithIgnoreCase(where, "http://") || startsWithIgnoreCase(where, "https://")) {
            HttpTransport fetcher(options);  // the calls' TLS, proxy, limits and timeouts
            fetcher.resolveSendFailure = resolve;
            fetcher.progress = progress;
            // A description is never larger than this, whatever the calls accept.
            if (fetcher.options().maxResponseSize == 0 ||
                fetcher.options().maxResponseSize > static_cast<std::int64_t>(maxWsdlSize)) {
                // Only zero or a larger limit is replaced; a stricter one set for the calls stays
                // in force.
                fetcher.options().maxResponseSize = static_cast<std::int64_t>(maxWsdlSize);
            }
            fetcher.setUrl(where);
            text = fetcher.get();
        } else {
            text = readLocalFile(where);
        }
    } catch (const SilentAbort&) {
        // A cancel passes through unchanged, without the load-error wording, so the caller can
        // still tell it from a failure.
        throw;
    } catch (const HttpTransportError& e) {
        // Same text, and still what the server asked for, so the caller can say what supplies it.
        HttpTransportError wrapped("Unable to load WSDL File/Location: " + displayedUrl(where) +
                                       ".  Error [" + e.what() + "]",
                                   e.statusCode());
        // The wrapper is a new exception, so these details must be copied over one by one; the
        // status code went in through the constructor.
        if (e.unresolved()) wrapped.setUnresolved(*e.unresolved());
        if (e.outOfTime()) wrapped.setOutOfTime();
        throw wrapped;
    } catch (const std::exception& e) {
        throw SoapError("Unable to load WSDL File/Location: " + displayedUrl(where) + ".  Error [" +
                        e.what() + "]");
    }
    // Stands outside the try block, so this message goes out without the location wrapped around
    // it.
    if (text.empty()) throw SoapError("Empty document");
    return text;
}

WsdlDocument::WsdlDocument(std::string text, std::string location)
    : location_(std::move(location)) {
    if (text.empty()) throw SoapError("Empty document");
    // load_buffer parses a copy of its own, so the nodes stay valid after the text parameter is
    // gone.
    const pugi::xml_parse_result parsed = document_.load_buffer(text.data(), text.size());
    if (!parsed) {
        throw SoapError(
            "Invalid WSDL document '" + displayedUrl(location_) +
            "' - Please verify the location and content!\r\nError: " + parsed.description());
    }
}

pugi::xml_node WsdlDocument::findPort(std::string_view service, std::string_view port) const {
    const pugi::xml_node definitions = document_.document_element();
    if (!isElement(definitions, wsdlNamespace, "definitions")) return {};
    const pugi::xml_node serviceNode = namedChild(definitions, "service", service);
    return serviceNode ? namedChild(serviceNode, "port", port) : pugi::xml_node();
}

pugi::xml_node WsdlDocument::findBinding(pugi::xml_node port) const {
    const std::string_view qualified = port.attribute("binding").value();
    // The binding is matched by local name alone: a port that says tns:B finds the binding named
    // B.
    const std::string_view local = xml::localName(qualified);
    const pugi::xml_node definitions = document_.document_element();
    for (pugi::xml_node child : definitions.children()) {
        if (isElement(child, wsdlNamespace, "binding") &&
            local == child.attribute("name").value()) {
            return child;
        }
    }
    return {};
}

WsdlBinding WsdlDocument::bindingFor(std::string_view service, std::string_view port,
                                     std::string_view operation) const {
    WsdlBinding result;
    const pugi::xml_node portNode = findPort(service, port);
    if (!portNode) return result;
    // Set before the binding is looked up, so the address is still answered when the binding or
    // the operation is not found.
    result.address = soapChild(portNode, "address").attribute("location").value();
    const pugi::xml_node binding = findBinding(portNode);
    for (pugi::xml_node op : binding.children()) {
        if (!isElement(op, wsdlNamespace, "operation") ||
            operation != op.attribute("name").value()) {
            continue;
        }
        // An empty soapAction attribute still counts as present and gives an empty string, which
        // differs from no value at all.
        if (const pugi::xml_attribute action = soapChild(op, "operation").attribute("soapAction")) {
            result.soapAction = action.value();
        }
        const pugi::xml_node input = namedChild(op, "input", {});
        result.operationNamespace = soapChild(input, "body").attribute("namespace").value();
        // The first operation of that name decides; later ones with the same name are not looked
        // at.
        break;
    }
    return result;
}

}  // namespace soap
