// Nothing of its own: the target that owns the modules' precompiled header.
