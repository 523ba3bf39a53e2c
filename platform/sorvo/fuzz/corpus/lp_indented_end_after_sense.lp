t
Min St =
	End