/*
 * Decides whether a request may read the metrics and answers it. ClientAllowed checks the peer
 * address, then every node named by X-Forwarded-For, X-Real-Ip and Forwarded against the same
 * AddressList, and any one address outside the list rejects the request. Endpoint::Serves combines
 * that check with the path and method, and Answer fills the response from Metrics::Text.
 */
#include "mvc/metrics/endpoint.hpp"

#include "mvc/metrics/metrics.hpp"
#include "mvc/text/ascii.hpp"

namespace mvc::metrics {
namespace {

// One node of a forwarding header as an address: quotes, IPv6 brackets and a port removed.
std::string_view NodeAddress(std::string_view node) {
    node = ascii::TrimBlanks(node);
    // Forwarded allows quoted values such as for="[::1]:80"; the quotes are removed first so that
    // the bracket test below sees the address.
    if (node.size() >= 2 && node.front() == '"' && node.back() == '"') node = node.substr(1, node.size() - 2);
    if (!node.empty() && node.front() == '[') {
        const auto close = node.find(']');
        // "[::1]:8080" gives "::1"; a port after the closing bracket is dropped with it.
        return close == std::string_view::npos ? node : node.substr(1, close - 1);
    }
    // One colon: IPv4 with a port; more: a bare IPv6 address.
    if (const auto colon = node.find(':'); colon != std::string_view::npos && node.find(':', colon + 1) == std::string_view::npos) {
        return node.substr(0, colon);
    }
    return node;
}

// Calls `allowed` on each piece of `list` split at `separator` and stops at the first false. An
// empty list still yields one empty piece, and "a,,b" yields an empty middle piece, which Contains
// rejects as no address.
template <class Fn>
bool AllOf(std::string_view list, char separator, Fn&& allowed) {
    std::size_t start = 0;
    for (;;) {
        const auto end = std::min(list.find(separator, start), list.size());
        if (!allowed(list.substr(start, end - start))) return false;
        if (end == list.size()) return true;
        start = end + 1;
    }
}

// The "for" parameters of one Forwarded element list ("for=1.2.3.4;proto=http, for=...").
bool ForwardedAllowed(std::string_view header, const AddressList& allowed) {
    return AllOf(header, ',', [&](std::string_view element) {
        return AllOf(element, ';', [&](std::string_view pair) {
            pair = ascii::TrimBlanks(pair);
            const auto equals = pair.find('=');
            // Pairs other than "for", such as proto, and pairs without "=" do not bear on the
            // check.
            if (equals == std::string_view::npos || !ascii::EqualsIgnoreCase(pair.substr(0, equals), "for")) return true;
            return allowed.Contains(NodeAddress(pair.substr(equals + 1)));
        });
    });
}

}  // namespace

bool ClientAllowed(const http::Request& request, const AddressList& allowed) {
    if (!allowed.Contains(request.remote_address)) return false;
    const auto contains = [&](std::string_view node) { return allowed.Contains(NodeAddress(node)); };
    // Every instance of each header is checked, so sending a second header cannot leave an address
    // unchecked.
    for (const auto header : request.headers.All("X-Forwarded-For")) {
        if (!AllOf(header, ',', contains)) return false;
    }
    for (const auto header : request.headers.All("X-Real-Ip")) {
        if (!contains(header)) return false;
    }
    for (const auto header : request.headers.All("Forwarded")) {
        if (!ForwardedAllowed(header, allowed)) return false;
    }
    return true;
}

Endpoint::Endpoint(std::string path, AddressList allowed, const Metrics& metrics,
                   std::span<const routing::Route> routes)
    : path_(std::move(path)), allowed_(std::move(allowed)), metrics_(metrics), routes_(metrics.Registry(), routes) {}

bool Endpoint::Serves(const http::Request& request) const {
    return request.path == path_ && (request.method == "GET" || request.method == "HEAD") &&
           ClientAllowed(request, allowed_);
}

void Endpoint::Answer(http::Response& response) const {
    response.status = 200;
    response.headers.Set("Content-Type", kTextContentType);
    response.headers.Set("Cache-Control", "no-store");
    response.body = metrics_.Text();
}

}  // namespace mvc::metrics
