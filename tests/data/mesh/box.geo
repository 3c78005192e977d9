// A unit box meshed with tetrahedra; its boundary triangles and edges kept.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1.3, 0.8};
Mesh.CharacteristicLengthMax = 0.22;
Mesh.MshFileVersion = 2.2;
Mesh.SaveAll = 1;
