// placeholder so the layer builds before its first routine
