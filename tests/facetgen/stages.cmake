# test targets for the triangulation stages and strip output
