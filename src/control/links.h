// The web addresses and the copyright wording of the control: settings of
// ours, chosen once here. The hosts are reserved example domains.
#pragma once

#define CTL_WEB_HOST "www.example.com"
#define CTL_STORE_HOST "store.example.com"

// Banner regions.
#define CTL_LINK_PRODUCT "http://" CTL_WEB_HOST "/products/qjexpress/index.htm"
#define CTL_LINK_STORE "http://" CTL_STORE_HOST "/"
#define CTL_LINK_CUSTOMERS "http://" CTL_WEB_HOST "/for/customers.htm"

// The copyright strip's notice (%d.%d: the strip's version) and its page.
#define CTL_COPYRIGHT_FORMAT "zom viewer %d.%d - Copyright (c) the zom developers"
#define CTL_LINK_COPYRIGHT "http://" CTL_WEB_HOST "/copyright.htm"

// The About box's text (%s: the core's version text, or "unknown").
#define CTL_ABOUT_FORMAT "zom viewer control, core version %s. Copyright (c) the zom developers."
