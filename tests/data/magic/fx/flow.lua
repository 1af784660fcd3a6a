-- The test flow: one yellow dot per update while gActive is above 0, each
-- on the stretch dPointOne picks, moving from its start to its end in one
-- second.
gActive = 0
pStart = Allocate(2)
pEnd = Allocate(2)
pAge = Allocate(1)
SetNumParticles(200)
SetTexture("dot.png")

pStart:Init(dPointOne)
pEnd:Init(dPointTwo)
pPosition:Init(pStart)
pColor:Init(Color(1, 1, 0, 1))
pAge:Anim(pAge + fAge())
pPosition:Anim(fFade(pAge, pStart, 1000, pEnd))
Anim(fExpire(fLess(1000, pAge)))

function Update(seconds)
  if gActive > 0 then CreateParticles(1) end
end
