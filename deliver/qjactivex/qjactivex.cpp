// The browser control library: everything lives in the modules linked in
// (the module object, its class factories and exports in src/control).
