MeshVersionFormatted 1

Dimension 3

SolAtVertices
2
2 1 2 

1 2 3 4 
1 2 3 4 

End
