-- A tutorial's burst for the tests: particles round dLocus while gActive is
-- 1, each living 300 ms.
gActive = 0
pAge = Allocate(1)
SetNumParticles(100)
SetTexture("dot.png")

pPosition:Init(dLocus)
pColor:Init(Color(1, 1, 0, 1))
pAge:Anim(pAge + fAge())
Anim(fExpire(fLess(300, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(50, seconds * 1000)) end
end
