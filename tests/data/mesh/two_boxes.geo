// Two boxes sharing a face: two volumes, the interface a surface of both.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Box(2) = {1, 0, 0, 0.7, 1, 1};
BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Delete; }
Physical Volume(1) = {1};
Physical Volume(2) = {2};
Physical Surface(10) = Surface{:};
Mesh.CharacteristicLengthMax = 0.25;
Mesh.MshFileVersion = 2.2;
