// libzom is made of the module libraries; this unit only gives the target a
// source of its own.
