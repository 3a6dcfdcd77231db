#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A request's address in the one form the rules are written against. The
// same host can be written many ways that all reach it (a trailing dot,
// upper case, Unicode or punycode, an IPv4 address in hex or inside an
// IPv6 literal, a user name and password before it); a rule for the host
// must meet every one of them, so the host is brought to its plain form
// before any rule sees it.
namespace melvaro::filter {

// The host as the rules name it: lower case, without trailing dots,
// internationalised names in punycode, IPv4 in dotted decimal (from any of
// the forms the address parsers accept), IPv6 in brackets in its shortest
// form, and IPv6 that stands for an IPv4 host (mapped "::ffff:a.b.c.d",
// compatible "::a.b.c.d", NAT64 "64:ff9b::a.b.c.d") as that IPv4 host.
// Accepts IPv6 with or without brackets.
std::string NormalizeHost(std::string_view host);

// Whether a normalised host is an IP address (dotted IPv4 or bracketed IPv6).
bool IsIpAddress(std::string_view host);

struct Address {
    std::string text; // scheme "://" normalised host, port and the rest as given
    std::size_t hostBegin = 0;
    std::size_t hostEnd = 0;
};

// The address with its user info dropped and its host normalised; an
// address without "//" after its scheme is kept as it is, with no host.
Address ReadAddress(std::string_view url);

// The site a host belongs to, for telling first from third party: its
// registrable domain by the Public Suffix List ("a.b.example.ne.jp" ->
// "example.ne.jp"); an IP address, a public suffix itself and a single
// label are their own site. The host is normalised first.
std::string SiteOf(std::string_view host);
bool IsThirdParty(std::string_view requestHost, std::string_view pageHost);

// Whether the host belongs to the entity "name.*" of a rule's domain list:
// the host without its public suffix is name or one of its subdomains
// ("www.shop.co.uk" is of "shop.*", "shop.com" too, "shop.example.com" not).
bool EntityMatches(std::string_view host, std::string_view name);

} // namespace melvaro::filter
