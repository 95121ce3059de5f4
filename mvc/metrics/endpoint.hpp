#pragma once

#include <string>

#include "mvc/http/message.hpp"
#include "mvc/metrics/address_list.hpp"
#include "mvc/metrics/route_metrics.hpp"

namespace mvc::metrics {

class Metrics;

/// Whether the client of `request` may read the metrics: its peer address and every address
/// that a forwarding header (X-Forwarded-For, X-Real-Ip, Forwarded) names must be in `allowed`.
/// Forwarding headers are never a reason to let a request in, whoever sent them, only to keep
/// one out: behind a reverse proxy on the same host every peer is the loopback address, and the
/// client's own address is only in what the proxy appended.
bool ClientAllowed(const http::Request& request, const AddressList& allowed);

/// The metrics endpoint of a running server (metrics.path): answers the exposition to allowed
/// clients, and holds the per-route request metrics that the server records.
class Endpoint {
public:
    /// Builds the route metrics in the registry of `metrics`. `metrics` and `routes` (the
    /// running route table) must outlive the endpoint.
    Endpoint(std::string path, AddressList allowed, const Metrics& metrics, std::span<const routing::Route> routes);

    /// Whether `request` is a GET or HEAD of the metrics path from an allowed client. Any other
    /// request for the path goes on to the routes, as if the endpoint did not exist.
    bool Serves(const http::Request& request) const;

    /// Writes the exposition: 200, the text format's content type, no caching.
    void Answer(http::Response& response) const;

    /// The request counters and latencies by route.
    const RouteMetrics& Routes() const { return routes_; }

private:
    const std::string path_;
    const AddressList allowed_;
    const Metrics& metrics_;
    RouteMetrics routes_;
};

}  // namespace mvc::metrics
